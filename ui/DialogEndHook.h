#pragma once
// What runs when the main dialog ends, before the front-end hears of the end: the skinned
// look puts the snapshot writer of DAVURERUVO_SNAPSHOT here, the dialog calls it.

#include <functional>

class DialogModel;

// Called with the main dialog's model whenever the main dialog ends. Empty: none.
void SetDialogEndHook(std::function<void(const DialogModel&)> hook);
void RunDialogEndHook(const DialogModel& model);
