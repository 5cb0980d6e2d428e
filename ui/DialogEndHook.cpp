/*
 * Keeps one process-wide end hook: setting it replaces the previous one, and running with none set
 * does nothing.
 */
#include "ui/DialogEndHook.h"

#include <utility>

namespace {

std::function<void(const DialogModel&)> g_endHook;

}  // namespace

void SetDialogEndHook(std::function<void(const DialogModel&)> hook) { g_endHook = std::move(hook); }

void RunDialogEndHook(const DialogModel& model) {
    if (g_endHook) g_endHook(model);
}
