/*
 * Makes every window backend build its views through CreateSkinnedView. When the snapshot variable
 * holds a non-empty path, it also hooks the end of each dialog so that the dialog's resting-state
 * picture is written there as a PNG.
 */
#include "ui/SkinnedLook.h"

#include "common/Log.h"
#include "common/LogUnit.h"
#include "platform/Files.h"
#include "platform/WindowView.h"
#include "ui/DialogEndHook.h"
#include "ui/SkinnedView.h"

#include <cstdlib>

namespace {
}  // namespace

void InstallSkinnedLook() {
    platform::SetWindowViewFactory(CreateSkinnedView);
    // A variable that is set but empty counts as unset.
    const char* snapshot = std::getenv(kSnapshotVariable);
    if (snapshot && *snapshot) {
        std::string path = snapshot;
        // The lambda holds its own copy of the path, so the hook does not depend on the buffer
        // that getenv returned.
        SetDialogEndHook([path](const DialogModel& model) { WriteDialogSnapshot(model, path); });
    }
}

// The picture comes from RenderDialog, so it always shows the buttons at rest, not the live
// window. Each failure is logged and returns false, and a failed encode writes nothing.
bool WriteDialogSnapshot(const DialogModel& model, const std::string& path) {
    platform::Image picture;
    RenderDialog(model, picture);
    std::string png;
    if (!platform::EncodePng(picture, png)) {
        LOG_SKINNED_LOOK.Fail(__LINE__, "snapshot encode Error, path =%s  ", path.c_str());
        return false;
    }
    if (!platform::WriteWholeFile(path, png)) {
        LOG_SKINNED_LOOK.Fail(__LINE__, "snapshot write Error, path =%s  ", path.c_str());
        return false;
    }
    return true;
}
