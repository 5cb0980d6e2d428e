#pragma once
// Work that an interrupted run left behind and that no later run picks up again: a patch
// directory whose patch was applied before the run ended, an install page whose install
// finished, the patch applier's work directory, transfers cut short in the download
// directory, files the repair or the self-update fetched and put in place but had not yet
// deleted. The game patch removes it once the client is at the newest version, so a crash
// at any moment costs no disk space for good. The small files the procedures keep between
// runs (version texts, lists, the patch history) stay.

// Removes the subdirectories of the patch and install work directories, the patch applier's
// work directory and the files of the download directories. Failures are ignored: whatever
// cannot be removed now is tried again at the next end of work.
void RemoveLeftoverWork();
