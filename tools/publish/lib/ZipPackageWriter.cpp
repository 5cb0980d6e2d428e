/*
 * Wraps one libzip archive handle at a time. Open creates it with truncation; AddFile and AddBytes
 * build a zip_source and pass it to AddSource, which adds the member, stamps the fixed DOS time
 * and sets the compression method, while AddDirectory stamps the time alone. Nothing reaches the
 * file until Close calls zip_close, which then reads the source files and the kept byte buffers;
 * the destructor discards an archive left open. Every failure records its reason in m_error
 * through Fail, with libzip's own message added while an archive is open.
 */
#include "tools/publish/lib/ZipPackageWriter.h"

#include <zip.h>

#include "platform/Files.h"

namespace {

// Every member gets this one time (1980-01-01 00:00, the first the format can hold), so the
// same inputs give the same archive bytes whenever and wherever they are published.
constexpr zip_uint16_t kMemberDosTime = 0;
// A DOS date holds the day in bits 0-4, the month in bits 5-8 and the years since 1980 in bits
// 9-15, so (1 << 5) | 1 is month 1, day 1, year offset 0.
constexpr zip_uint16_t kMemberDosDate = (1 << 5) | 1;

}  // namespace

ZipPackageWriter::~ZipPackageWriter() {
    if (m_archive != nullptr) {
        // zip_discard frees the handle without writing anything.
        zip_discard(m_archive);
    }
}

bool ZipPackageWriter::Fail(const std::string& what) {
    m_error = what;
    // libzip's message is only available while the handle exists, so it is added only then.
    if (m_archive != nullptr) {
        m_error += ": ";
        m_error += zip_strerror(m_archive);
    }
    return false;
}

bool ZipPackageWriter::Open(const std::string& path) {
    if (m_archive != nullptr) {
        // Reopening drops an unclosed archive and its buffers instead of writing them.
        zip_discard(m_archive);
        m_archive = nullptr;
    }
    m_buffers.clear();
    int error = 0;
    // ZIP_TRUNCATE ignores any archive already at path; the file there is replaced only when Close
    // succeeds.
    m_archive = zip_open(platform::NativePath(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (m_archive == nullptr) {
        // zip_open reports only a bare code, which needs a zip_error_t to become text.
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, error);
        m_error = "cannot create " + path + ": " + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return false;
    }
    return true;
}

bool ZipPackageWriter::SetMethod(long long index, ZipMethod method) {
    zip_int32_t code = ZIP_CM_STORE;
    switch (method) {
        case ZipMethod::Store: code = ZIP_CM_STORE; break;
        case ZipMethod::Deflate: code = ZIP_CM_DEFLATE; break;
        case ZipMethod::Bzip2: code = ZIP_CM_BZIP2; break;
    }
    // The flags value 0 asks for the library's default level for the method.
    if (zip_set_file_compression(m_archive, zip_uint64_t(index), code, 0) != 0) {
        return Fail("cannot set the compression method");
    }
    return true;
}

bool ZipPackageWriter::AddFile(const std::string& memberName, const std::string& sourcePath,
                               ZipMethod method) {
    if (m_archive == nullptr) {
        return Fail("archive not open");
    }
    // Start 0 and length -1 take the whole file, read when the archive is closed, so the file must
    // still exist then.
    zip_source_t* source = zip_source_file(m_archive, platform::NativePath(sourcePath).c_str(), 0, -1);
    if (source == nullptr) {
        return Fail("cannot read " + sourcePath);
    }
    return AddSource(memberName, source, method);
}

bool ZipPackageWriter::AddBytes(const std::string& memberName, const std::string& data,
                                ZipMethod method) {
    if (m_archive == nullptr) {
        return Fail("archive not open");
    }
    // A deque keeps earlier elements in place as it grows, so every pointer handed to libzip stays
    // valid until Close clears it; flag 0 tells libzip not to free the bytes.
    m_buffers.push_back(data);
    const std::string& kept = m_buffers.back();
    zip_source_t* source = zip_source_buffer(m_archive, kept.data(), kept.size(), 0);
    if (source == nullptr) {
        return Fail("cannot add " + memberName);
    }
    return AddSource(memberName, source, method);
}

bool ZipPackageWriter::AddSource(const std::string& memberName, zip_source_t* source, ZipMethod method) {
    // ZIP_FL_OVERWRITE lets a repeated name replace the earlier member instead of failing;
    // ZIP_FL_ENC_RAW stores the name bytes unconverted, so code page 936 names stay as given.
    const zip_int64_t index = zip_file_add(m_archive, memberName.c_str(), source,
                                           ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW);
    if (index < 0) {
        // The archive takes over the source only when zip_file_add succeeds, so it is freed here
        // on failure.
        zip_source_free(source);
        return Fail("cannot add " + memberName);
    }
    // A failure from here on leaves the member added to the archive.
    if (zip_file_set_dostime(m_archive, zip_uint64_t(index), kMemberDosTime, kMemberDosDate, 0) != 0) {
        return Fail("cannot set the time of " + memberName);
    }
    return SetMethod(index, method);
}

bool ZipPackageWriter::AddDirectory(const std::string& name) {
    if (m_archive == nullptr) {
        return Fail("archive not open");
    }
    const zip_int64_t index = zip_dir_add(m_archive, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        return Fail("cannot add directory " + name);
    }
    if (zip_file_set_dostime(m_archive, zip_uint64_t(index), kMemberDosTime, kMemberDosDate, 0) != 0) {
        return Fail("cannot set the time of " + name);
    }
    return true;
}

bool ZipPackageWriter::Close() {
    if (m_archive == nullptr) {
        return Fail("archive not open");
    }
    if (zip_close(m_archive) != 0) {
        // Fail runs before the discard so libzip's message can still be read; a failed zip_close
        // leaves the handle open, which is discarded here.
        Fail("cannot write the archive");
        zip_discard(m_archive);
        m_archive = nullptr;
        m_buffers.clear();
        return false;
    }
    // A successful zip_close frees the handle, so it is only forgotten here.
    m_archive = nullptr;
    m_buffers.clear();
    return true;
}
