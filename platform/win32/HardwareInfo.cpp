// The machine's facts from the Windows sources the device identity names: the adapters'
// addresses, UuidCreateSequential, the drives' IDENTIFY data through SMART and their
// published serial numbers through the storage property query, and CoCreateGuid.

#include "platform/HardwareInfo.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <objbase.h>
#include <rpc.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr int kMaxDrives = 16;
constexpr size_t kIdentifySize = 512;
constexpr BYTE kAtaIdentifyDevice = 0xEC;
constexpr BYTE kAtapiIdentifyDevice = 0xA1;
constexpr DWORD kPropertyBufferSize = 10000;

// The address of the first adapter the system lists that is not a loopback and has a
// six-byte address other than all zeros.
bool RealNetworkAdapterAddress(MacAddress* address) {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR) return false;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
        if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || a->PhysicalAddressLength != 6) continue;
        MacAddress mac{};
        std::memcpy(mac.data(), a->PhysicalAddress, mac.size());
        if (std::all_of(mac.begin(), mac.end(), [](uint8_t b) { return b == 0; })) continue;
        *address = mac;
        return true;
    }
    return false;
}

// The UUID's bytes in its usual order (the first three fields big-endian), as on the other
// system, so its last six bytes are the node.
bool RealTimeBasedUuid(std::array<uint8_t, 16>* uuid) {
    UUID u{};
    const RPC_STATUS rc = UuidCreateSequential(&u);
    if (rc != RPC_S_OK && rc != RPC_S_UUID_LOCAL_ONLY) return false;
    const uint8_t head[8] = {uint8_t(u.Data1 >> 24), uint8_t(u.Data1 >> 16), uint8_t(u.Data1 >> 8), uint8_t(u.Data1),
                             uint8_t(u.Data2 >> 8),  uint8_t(u.Data2),       uint8_t(u.Data3 >> 8), uint8_t(u.Data3)};
    std::memcpy(uuid->data(), head, sizeof head);
    std::memcpy(uuid->data() + 8, u.Data4, 8);
    return true;
}

HANDLE OpenDrive(int n, DWORD access) {
    const std::wstring name = L"\\\\.\\PhysicalDrive" + std::to_wstring(n);
    return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// IDENTIFY through SMART: ATAPI IDENTIFY for a drive the SMART map
// marks as ATAPI, else IDENTIFY DEVICE. Needs rights ordinary users may lack.
bool IdentifyDrive(int n, std::string* data) {
    HANDLE drive = OpenDrive(n, GENERIC_READ | GENERIC_WRITE);
    if (drive == INVALID_HANDLE_VALUE) return false;
    GETVERSIONINPARAMS version{};
    DWORD returned = 0;
    bool ok = DeviceIoControl(drive, SMART_GET_VERSION, nullptr, 0, &version, sizeof version, &returned, nullptr) &&
              version.bIDEDeviceMap != 0;
    if (ok) {
        SENDCMDINPARAMS in{};
        in.cBufferSize = kIdentifySize;
        in.irDriveRegs.bSectorCountReg = 1;
        in.irDriveRegs.bSectorNumberReg = 1;
        in.irDriveRegs.bDriveHeadReg = (n & 1) ? 0xB0 : 0xA0;
        in.irDriveRegs.bCommandReg = ((version.bIDEDeviceMap >> n) & 0x10) ? kAtapiIdentifyDevice : kAtaIdentifyDevice;
        in.bDriveNumber = static_cast<BYTE>(n);
        std::vector<unsigned char> out(sizeof(SENDCMDOUTPARAMS) + kIdentifySize);
        ok = DeviceIoControl(drive, SMART_RCV_DRIVE_DATA, &in, sizeof in, out.data(), DWORD(out.size()), &returned,
                             nullptr) != 0;
        if (ok) {
            const auto* result = reinterpret_cast<const SENDCMDOUTPARAMS*>(out.data());
            data->assign(reinterpret_cast<const char*>(result->bBuffer), kIdentifySize);
        }
    }
    CloseHandle(drive);
    return ok;
}

std::vector<std::string> RealDiskIdentifyData() {
    std::vector<std::string> blocks;
    for (int n = 0; n < kMaxDrives; ++n) {
        std::string data;
        if (IdentifyDrive(n, &data)) blocks.push_back(std::move(data));
    }
    return blocks;
}

// The serial number text the drive's device descriptor publishes, as published.
std::vector<std::string> RealDiskPublishedSerials() {
    std::vector<std::string> serials;
    for (int n = 0; n < kMaxDrives; ++n) {
        HANDLE drive = OpenDrive(n, 0);
        if (drive == INVALID_HANDLE_VALUE) continue;
        STORAGE_PROPERTY_QUERY query{};
        query.PropertyId = StorageDeviceProperty;
        query.QueryType = PropertyStandardQuery;
        std::vector<char> out(kPropertyBufferSize);
        DWORD returned = 0;
        if (DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out.data(), DWORD(out.size()),
                            &returned, nullptr) &&
            returned >= sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
            const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(out.data());
            const DWORD offset = descriptor->SerialNumberOffset;
            if (offset != 0 && offset < returned) {
                std::string serial(out.data() + offset, strnlen(out.data() + offset, returned - offset));
                if (!serial.empty()) serials.push_back(std::move(serial));
            }
        }
        CloseHandle(drive);
    }
    return serials;
}

bool RealNewGuid(Guid* guid) {
    GUID g{};
    if (FAILED(CoCreateGuid(&g))) return false;
    guid->data1 = g.Data1;
    guid->data2 = g.Data2;
    guid->data3 = g.Data3;
    std::memcpy(guid->data4.data(), g.Data4, guid->data4.size());
    return true;
}

const HardwareSources kReal = {
    RealNetworkAdapterAddress, RealTimeBasedUuid, RealDiskIdentifyData,
    RealDiskPublishedSerials,  RealNewGuid,
};


}  // namespace

const HardwareSources& RealHardwareSources() { return kReal; }


}  // namespace platform
