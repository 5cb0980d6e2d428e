// The main dialog's reactions to the messages of the work in progress, as one table: for
// each message its steps in order (field and label updates, status line, analytics event,
// procedure kind, timer, log line, follow-up routine).

#include "common/ProcedureMessages.h"
#include "common/UiTexts.h"
#include "ui/CDAVureruvoDlg.h"
#include "common/UiTexts.h"
#include "ui/WorkTexts.h"

namespace {

using D = CDAVureruvoDlg;
using Step = D::ReactionStep;
using Rule = D::EventRule;
using Op = D::StepOp;
using Mode = D::EventMode;
using Detail = D::EventDetail;

// Milestones of the download events, one per kind of download.
constexpr int MILESTONE_INSTALL_PAGES = 2;

// An event of the same name whatever the procedure kind.
constexpr std::array<const char16_t*, 5> Always(const char16_t* name) { return {name, name, name, name, name}; }

// ---- The events of the reactions ----
const Rule kUpdateSelfStart{Mode::Blocking, Always(EV_UPDATE_SELF_START), Detail::Empty};
// A rule holds how the event is sent, five event names (one per procedure kind, as Always shows)
// and which detail goes with it. StepText rules take their detail from the reason passed to Event.
const Rule kUpdateSelfFail{Mode::Blocking, Always(EV_UPDATE_SELF_FAIL), Detail::StepText};
const Rule kUpdateSelfNoNeed{Mode::Blocking, Always(EV_UPDATE_SELF_NO_NEED), Detail::Empty};
const Rule kUpdateSelfSuccess{Mode::Blocking, Always(EV_UPDATE_SELF_SUCCESS), Detail::Empty};
// The names differ by kind. The second slot is nullptr here, as in every per-kind rule below.
const Rule kLatestVersion{Mode::Blocking,
                          {EV_UPDATE_SELF_VERSION, nullptr, EV_RP_INSTALL_VERSION, EV_GAME_PATCH_VERSION,
                           EV_GAME_REPAIR_VERSION},
                          Detail::LatestVersion};
// Shares per-kind names with kLatestVersion but carries a percent as its detail.
const Rule kFileListDown{Mode::Blocking,
                         {EV_UPDATE_SELF_DOWN, nullptr, EV_RP_INSTALL_DOWN, EV_GAME_PATCH_DOWN, EV_GAME_REPAIR_DOWN},
                         Detail::Percent};
const Rule kGameCheckUpdate{Mode::Blocking, Always(EV_GAME_CHECK_UPDATE), Detail::Empty};
const Rule kStartGamePatch{Mode::Blocking, Always(EV_START_GAME_PATCH), Detail::Empty};
// Only the fourth slot has a name; the other kinds get nullptr.
const Rule kPatchDown{Mode::Blocking, {nullptr, nullptr, nullptr, EV_GAME_PATCH_DOWN, nullptr}, Detail::Percent};
const Rule kGamePatchFail{Mode::Blocking, Always(EV_GAME_PATCH_FAIL), Detail::StepText};
// Sent in Async mode, and used by both UM_PATCH_NO_NEED and UM_PATCH_DONE.
const Rule kGamePatchNoNeed{Mode::Async, Always(EV_GAME_PATCH_NO_NEED), Detail::Empty};
// Only the third and fifth slots are named; the other kinds get nullptr.
const Rule kRepairStart{Mode::Async, {nullptr, nullptr, EV_START_RP_INSTALL, nullptr, EV_START_REPAIR}, Detail::Empty};
const Rule kRepairFail{Mode::Async, {nullptr, nullptr, EV_RP_INSTALL_FAIL, nullptr, EV_GAME_REPAIR_FAIL},
                       Detail::StepText};
// The third and fifth slots carry the same name.
const Rule kRepairNoNeed{Mode::Async, {nullptr, nullptr, EV_RP_INSTALL_NO_NEED, nullptr, EV_RP_INSTALL_NO_NEED},
                         Detail::Empty};
const Rule kRepairSuccess{Mode::Async, {nullptr, nullptr, EV_RP_INSTALL_SUCCESS, nullptr, EV_GAME_REPAIR_SUCCESS},
                          Detail::Empty};
const Rule kStartCpInstall{Mode::Async, Always(EV_START_CP_INSTALL), Detail::Empty};
// The only rule here with a fourth value, the milestone MILESTONE_INSTALL_PAGES.
const Rule kCpDownPage{Mode::Blocking, Always(EV_CP_DOWN_PAGE), Detail::Percent, MILESTONE_INSTALL_PAGES};
const Rule kInstallByCpFail{Mode::Blocking, Always(EV_INSTALL_BY_CP_FAIL), Detail::StepText};
const Rule kInstallSuccess{Mode::Blocking, Always(EV_INSTALL_SUCCESS), Detail::Empty};

// ---- Steps ----
Step Do(D::Updater update) { return {Op::Update, update}; }
// A step is filled in field order: op, updater, routine, text, rule, kind, log line. Each builder
// sets the op and its own field and leaves the earlier ones null or empty.
Step Then(D::Routine routine) { return {Op::Call, nullptr, routine}; }
Step Status(std::u16string_view text) { return {Op::Status, nullptr, nullptr, text}; }
// Keeps a pointer to the rule. The rules are namespace-scope constants, so they outlast the static
// table.
Step Event(const Rule& rule, std::u16string_view detail = {}) { return {Op::Event, nullptr, nullptr, detail, &rule}; }
// Sets the procedure kind that later steps of the same reaction run under.
Step Kind(int kind) { return {Op::SetKind, nullptr, nullptr, {}, nullptr, kind}; }
Step StopTimer() { return {Op::StopTimer}; }
// Stores the pointer to the line, not a copy, so it must point to lasting text.
Step Log(const char* line) { return {Op::Log, nullptr, nullptr, {}, nullptr, 0, line}; }

// ---- The failure families: one event with the reason, then one routine ----
struct Failure {
    // The message id the failure arrives as; it becomes the reaction's key.
    uint32_t message;
    // The reason text passed as the event's detail.
    const char16_t* reason;
};

// When an install failure stops the remaining-time timer.
enum class TimerStop { No, Before, After };
struct InstallFailure {
    uint32_t message;
    const char16_t* reason;
    // Where StopTimer goes among the steps, if anywhere.
    TimerStop stop;
};

// Each entry becomes the failure event with its reason, then OnSelfUpdateFailed.
const Failure kSelfUpdateFailures[] = {
    {UM_SELF_UPDATE_FAIL_DOWN_VERSION, u"down version"},
    {UM_SELF_UPDATE_FAIL_READ_VERSION, u"read version"},
    {UM_SELF_UPDATE_FAIL_DOWN_GAMEINFO, u"down gameinfo"},
    {UM_SELF_UPDATE_FAIL_CMP_GAMEINFO, u"cmp gameinfo"},
    {UM_SELF_UPDATE_FAIL_CREATE_DIR, u"create dir"},
    {UM_SELF_UPDATE_FAIL_DOWN_FILE, u"down rpfile"},
    {UM_SELF_UPDATE_FAIL_REPLACE_FILE, u"replace rpfile"},
    {UM_SELF_UPDATE_FAIL_REPLACE_GAMEINFO, u"replace gameinfo"},
};

// Each entry becomes the failure event, then OnPatchFailed; the check-gameinfo entry gets a status
// step in front.
const Failure kPatchFailures[] = {
    {UM_PATCH_FAIL_CHECK_GAMEINFO, u"check gameinfo"},
    {UM_PATCH_FAIL_CREATE_DIR, u"create dir"},
    {UM_PATCH_FAIL_PATCH_FILE, u"patch file"},
    {UM_PATCH_FAIL_ANALYSE_FILE, u"analy file"},
    {UM_PATCH_FAIL_CLIENT_VERSION, u"client version"},
    {UM_PATCH_FAIL_GAME_RUNNING, u"game running"},
    {UM_PATCH_FAIL_DOWN_PATCH_FILE, u"down patchfile"},
    {UM_PATCH_FAIL_FILE_UPDATE, u"file update"},
};

// Each entry becomes the repair failure event, then OnRepairFailed.
const Failure kRepairFailures[] = {
    {UM_REPAIR_FAIL_DOWN_VERSION, u"down version"},
    {UM_REPAIR_FAIL_READ_VERSION, u"read version"},
    {UM_REPAIR_FAIL_DOWN_GAMEINFO, u"down gameinfo"},
    {UM_REPAIR_FAIL_CMP_GAMEINFO, u"cmp gameinfo"},
    {UM_REPAIR_FAIL_CREATE_DIR, u"create dir"},
    {UM_REPAIR_FAIL_DOWN_FILE, u"down rpfile"},
    {UM_REPAIR_FAIL_REPLACE_FILE, u"replace rpfile"},
    {UM_REPAIR_FAIL_REPLACE_GAMEINFO, u"replace gameinfo"},
};

// Timer placement per entry: "down page" becomes StopTimer, Event, OnInstallFailed. "get filesize"
// becomes Event, StopTimer, OnInstallFailed. "user cancel" leaves the timer running.
const InstallFailure kInstallFailures[] = {
    {UM_INSTALL_FAIL_FILE_MISSING, u"file notexist", TimerStop::No},
    {UM_INSTALL_FAIL_UNZIP_INNER, u"unzip pageinner", TimerStop::No},
    {UM_INSTALL_FAIL_DOWN_PACKAGE, u"down page", TimerStop::Before},
    {UM_INSTALL_FAIL_USER_CANCEL, u"user cancel", TimerStop::No},
    {UM_INSTALL_FAIL_DOWN_VERSION, u"down Verion", TimerStop::No},
    {UM_INSTALL_FAIL_READ_VERSION, u"read Verion", TimerStop::No},
    {UM_INSTALL_FAIL_CREATE_DIR, u"Create Dir", TimerStop::Before},
    {UM_INSTALL_FAIL_DOWN_INI, u"down ini", TimerStop::Before},
    {UM_INSTALL_FAIL_GET_FILESIZE, u"get filesize", TimerStop::After},
    {UM_INSTALL_FAIL_ANALYSE_INFO, u"anayl info", TimerStop::Before},
    {UM_INSTALL_FAIL_UNZIP_PACKAGE, u"unzip page", TimerStop::No},
};

}  // namespace

// Returns a reference to the same table on every call.
const std::vector<D::Reaction>& CDAVureruvoDlg::Reactions() {
    // A static local built once by the lambda on the first call. C++ makes that first
    // initialisation thread-safe, and later calls reuse the built vector.
    static const std::vector<Reaction> table = [] {
        // The hand-written reactions come first; the four failure families are appended after
        // them, each in its table order.
        std::vector<Reaction> t = {
            // Patch applier, during a game patch.
            {UM_PATCH_UPDATE_START, {Status(TEXT_PATCH_UPDATE_START), Do(&D::OnPatchUpdateStart)}},
            {UM_PATCH_FILE_COUNT, {Do(&D::OnPatchFileCount)}},
            {UM_PATCH_UNPACKING, {Status(TEXT_PATCH_UNPACKING)}},
            {UM_PATCH_FILE_PROGRESS, {Do(&D::OnPatchFileProgress)}},
            {UM_PATCH_ANALYSING, {Status(TEXT_PATCH_ANALYSING)}},
            {UM_PATCH_REPLACING, {Status(TEXT_PATCH_REPLACING)}},
            {UM_PATCH_CLEANUP, {Status(TEXT_PATCH_CLEANUP)}},
            // Patch applier, while unpacking install packages.
            {UM_UNZIP_START, {StopTimer(), Status(TEXT_UNZIPPING_INSTALL)}},
            {UM_UNZIP_COUNT, {Do(&D::OnUnzipCount)}},
            {UM_UNZIP_STATUS, {Status(TEXT_UNZIPPING_INSTALL)}},
            {UM_UNZIP_PROGRESS, {Do(&D::OnUnzipProgress)}},
            {UM_INSTALL_SUCCESS, {Event(kInstallSuccess), Then(&D::StartGamePatch)}},
            // Transfer progress.
            {UM_DOWNLOAD_SPEED, {Do(&D::OnDownloadSpeed)}},
            {UM_DOWNLOAD_PROGRESS, {Do(&D::OnDownloadProgress)}},
            // Versions and file-list progress.
            {UM_LATEST_VERSION, {Do(&D::OnLatestVersion), Event(kLatestVersion)}},
            {UM_CURRENT_VERSION, {Do(&D::OnCurrentVersion)}},
            {UM_FILE_LIST_COUNT, {Do(&D::OnFileListCount)}},
            {UM_FILE_LIST_STEP, {Do(&D::OnFileListStep), Event(kFileListDown)}},
            {UM_FILE_LIST_NAME, {Do(&D::OnFileListName)}},
            // Launcher self-update.
            {UM_SELF_UPDATE_START, {Event(kUpdateSelfStart), Then(&D::ResetDisplay), Status(TEXT_CHECKING_UPDATE)}},
            {UM_SELF_UPDATE_NO_NEED, {Event(kUpdateSelfNoNeed), Then(&D::ChooseAfterSelfUpdate)}},
            {UM_SELF_UPDATE_SUCCESS,
             {Log(LOG_SELF_PATCH_DONE), Event(kUpdateSelfSuccess), Then(&D::RestartLauncher)}},
            // Game patch.
            {UM_PATCH_CHECK_START, {Event(kGameCheckUpdate), Status(TEXT_PATCH_CHECK_START)}},
            {UM_PATCH_IN_PROGRESS, {Status(TEXT_PATCH_IN_PROGRESS)}},
            {UM_PATCH_DOWNLOAD_START, {Kind(PROGRESS_KIND_PATCH), Event(kStartGamePatch), Status(TEXT_PATCH_DOWNLOADING)}},
            {UM_PATCH_DOWNLOAD_TOTAL, {Do(&D::OnPatchDownloadTotal)}},
            {UM_PATCH_DOWNLOAD_DONE, {Do(&D::OnPatchDownloadDone), Event(kPatchDown)}},
            {UM_PATCH_PACKAGE_COUNT, {Do(&D::OnPatchPackageCount)}},
            {UM_PATCH_PACKAGE_INDEX, {Do(&D::OnPatchPackageIndex)}},
            {UM_PATCH_NO_NEED, {Event(kGamePatchNoNeed), Status(TEXT_UPDATE_COMPLETE), Then(&D::EndOfWork)}},
            {UM_PATCH_DONE, {Event(kGamePatchNoNeed), Status(TEXT_UPDATE_COMPLETE), Then(&D::EndOfWork)}},
            // Repair, also the install file by file.
            {UM_REPAIR_START,
             {Then(&D::ResetDisplay), Do(&D::OnRepairStartButton), Event(kRepairStart), Do(&D::OnRepairStartStatus)}},
            {UM_REPAIR_NO_NEED, {Event(kRepairNoNeed), Then(&D::EndOfWork)}},
            {UM_REPAIR_SUCCESS, {Log(LOG_SELF_PATCH_DONE), Event(kRepairSuccess), Then(&D::StartGamePatch)}},
            // Game install from packages.
            {UM_INSTALL_START, {Event(kStartCpInstall), Status(TEXT_LAUNCHER_RUNNING)}},
            {UM_INSTALL_DOWNLOAD_TOTAL, {Status(TEXT_INSTALL_DOWNLOADING), Do(&D::OnInstallDownloadTotal)}},
            {UM_INSTALL_PACKAGE_COUNT, {Do(&D::OnInstallPackageCount)}},
            {UM_INSTALL_DOWNLOAD_DONE,
             {Do(&D::OnInstallDownloadDone), Event(kCpDownPage), Do(&D::OnInstallRemaining)}},
            {UM_INSTALL_PACKAGE_INDEX, {Do(&D::OnInstallPackageIndex)}},
            {UM_INSTALL_TIMER_START, {Do(&D::OnInstallTimerStart)}},
        };
        // One reaction per self-update failure, in the order of kSelfUpdateFailures.
        for (const Failure& f : kSelfUpdateFailures)
            t.push_back({f.message, {Event(kUpdateSelfFail, f.reason), Then(&D::OnSelfUpdateFailed)}});
        for (const Failure& f : kPatchFailures) {
            // The event comes first so it carries the reason before OnPatchFailed runs.
            std::vector<Step> steps = {Event(kGamePatchFail, f.reason), Then(&D::OnPatchFailed)};
            // A client that cannot be checked says so in the status line first.
            if (f.message == UM_PATCH_FAIL_CHECK_GAMEINFO) steps.insert(steps.begin(), Status(TEXT_GAME_NOT_FOUND));
            t.push_back({f.message, steps});
        }
        for (const Failure& f : kRepairFailures)
            t.push_back({f.message, {Event(kRepairFail, f.reason), Then(&D::OnRepairFailed)}});
        for (const InstallFailure& f : kInstallFailures) {
            // The default order is event, then routine; the timer inserts below adjust it.
            std::vector<Step> steps = {Event(kInstallByCpFail, f.reason), Then(&D::OnInstallFailed)};
            // Before puts StopTimer at the very front, ahead of the event.
            if (f.stop == TimerStop::Before) steps.insert(steps.begin(), StopTimer());
            // begin() + 1 places StopTimer after the event step and before OnInstallFailed. Each
            // entry has one TimerStop value, so at most one of these two inserts runs.
            if (f.stop == TimerStop::After) steps.insert(steps.begin() + 1, StopTimer());
            t.push_back({f.message, steps});
        }
        // The vector is moved into the static table, which is never changed afterwards.
        return t;
    }();
    return table;
}
