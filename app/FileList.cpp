/*
 * Keeps the ordered media records and the selected row, and runs each add as a session. Names are
 * first marked duplicate, wrong type or to be probed; probes run on the ProbeRunner a bounded
 * distance ahead; advance() applies finished entries strictly in the order given. While a session
 * is open, busy_ blocks removes, clears and further adds, drops queue in waitingDrops_, and a
 * close request trims the session and is carried out in finishAdding. The enabled and visible
 * state of the main window's controls is switched here as the list fills, empties or changes
 * selection.
 */
#include "app/FileList.h"

#include "core/MediaProblem.h"
#include "platform/PromptService.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace qv {
namespace {

// These helpers skip null pointers, since any control in FileListControls may be missing.
void setEnabled(QAbstractButton* button, bool on)
{
    if (button) button->setEnabled(on);
}
void setEnabled(QAction* action, bool on)
{
    if (action) action->setEnabled(on);
}
void setVisible(QWidget* widget, bool on)
{
    if (widget) widget->setVisible(on);
}

// The pattern part of a filter entry ("AVI *.avi;*.avm" gives "*.avi *.avm").
QString entryPatterns(const QString& entry)
{
    return entry.mid(entry.indexOf(QLatin1String("*."))).split(QLatin1Char(';')).join(QLatin1Char(' '));
}

const QString kTips = QStringLiteral("Tips");

}  // namespace

// One name in an add session. Duplicate and WrongType are decided before probing and are ready at
// once; a Probe entry is ready only after its result has arrived. ticket stays 0 for entries never
// sent to the probe runner, and stopAfterCurrentFile relies on that to skip them.
struct FileList::AddEntry {
    enum class Step { Probe, Duplicate, WrongType };
    QString fileName;
    Step step = Step::Probe;
    quint64 ticket = 0;                // once its probe started
    std::optional<ProbeResult> result;  // once its probe is in

    bool ready() const { return step != Step::Probe || result.has_value(); }
};

// After startProbes, nextToApply <= nextToStart <= entries.size(). Entries before nextToApply are
// applied, and those in [nextToApply, nextToStart) were started or need no probe. The two
// collectors gather names for the messages shown when the add ends.
struct FileList::AddSession {
    std::vector<AddEntry> entries;  // in the order given
    size_t nextToStart = 0;
    size_t nextToApply = 0;
    NameCollector duplicates;
    NameCollector notRecognised;
};

FileList::FileList(DecoderFactory decoders, QWidget* window, QObject* parent)
    : QObject(parent), probes_(new ProbeRunner(std::move(decoders), this)), window_(window)
{
    chooseFiles = &chooseMediaFiles;
    chooseFolder = &chooseMediaFolder;
    // Results come back by signal, and takeProbe matches them to entries by ticket.
    connect(probes_, &ProbeRunner::probed, this, &FileList::takeProbe);
}

FileList::~FileList()
{
    // An add still open at destruction had set the override cursor, so it is restored here to keep
    // the cursor stack balanced.
    if (adding_) QApplication::restoreOverrideCursor();
}

const TList_item* FileList::selectedItem() const
{
    // -1, meaning no selection, and any index out of range give nullptr.
    return selected_ >= 0 && selected_ < count() ? items_[size_t(selected_)].get() : nullptr;
}

void FileList::setDamagedPackets(int index, int64_t packets)
{
    if (index < 0 || index >= count()) return;
    items_[size_t(index)]->DamagedPackets = packets;
    emit changed();
}

bool FileList::contains(const QString& fileName) const
{
    for (const auto& item : items_)
        if (item->FileName == fileName) return true;
    return false;
}

// Only one add at a time: when another is running, startAdding returns without doing anything.
bool FileList::beginAdding()
{
    if (busy_) return false;
    busy_ = true;
    return true;
}

void FileList::addFromDialog()
{
    // A cleared chooser function means no dialog is shown.
    if (busy_ || !chooseFiles) return;
    const QStringList names = chooseFiles(window_);
    if (!names.isEmpty()) addFiles(names);
}

void FileList::addFolderFromBrowser()
{
    if (busy_ || !chooseFolder) return;
    const QString folder = chooseFolder(window_);
    if (!folder.isEmpty()) addFolder(folder);
}

void FileList::addFiles(const QStringList& fileNames)
{
    startAdding(fileNames, false);
}

void FileList::addDropped(const QList<QUrl>& urls)
{
    // During an add each drop is kept whole, one list per drop, and finishAdding replays the drops
    // one at a time. URLs that are not local files are dropped silently. A drop with no local
    // files still runs a session, which ends at once.
    if (urls.isEmpty()) return;
    if (busy_) {
        waitingDrops_.append(urls);
        return;
    }
    QStringList names;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) names << url.toLocalFile();
    addFiles(names);
}

void FileList::addFolder(const QString& folder)
{
    if (busy_) return;
    QString base = folder;
    // The trailing slash lets each name be built as base plus the entry's file name.
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    // Entries in the order the file system returns them; sub-folders are not entered.
    const QDir dir(base);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList names;
    for (const QFileInfo& entry : entries) {
        // Names starting with a dot are skipped, even though QDir::Hidden lists them.
        if (entry.fileName().startsWith(QLatin1Char('.'))) continue;
        if (entry.isDir()) continue;
        names << base + entry.fileName();
    }
    // Only folder adds test the extension; files named explicitly are probed whatever their
    // extension.
    startAdding(names, true);
}

void FileList::startAdding(const QStringList& fileNames, bool testExtension)
{
    if (!beginAdding()) return;
    // This is paired with restoreOverrideCursor in finishAdding or in the destructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);  // the hourglass for the length of the add
    adding_ = std::make_unique<AddSession>();
    for (const QString& name : fileNames) {
        AddEntry entry;
        entry.fileName = name;
        // Duplicates are checked only against records already in the list; a name repeated within
        // the same add is caught later in apply.
        if (contains(name))
            entry.step = AddEntry::Step::Duplicate;
        else if (testExtension && !extensionInFilterText(name))
            entry.step = AddEntry::Step::WrongType;
        adding_->entries.push_back(std::move(entry));
    }
    // Entries that need no probe are applied right here. With no names at all, the session
    // finishes inside this call.
    advance();
}

void FileList::advance()
{
    // Called again from within (a row's changed() reaching a slot that lets events run): the
    // outer call goes round once more instead.
    if (advancing_) {
        advanceAgain_ = true;
        return;
    }
    advancing_ = true;
    bool done = false;
    do {
        advanceAgain_ = false;
        // adding_ is still set here, because finishAdding runs only after the loop and nested
        // calls return early.
        AddSession& s = *adding_;
        // Stops at the first entry still waiting for its probe, so a later file that answers first
        // waits behind it.
        while (s.nextToApply < s.entries.size() && s.entries[s.nextToApply].ready())
            apply(s.entries[s.nextToApply++]);
        startProbes();
        done = s.nextToApply == s.entries.size();
    } while (advanceAgain_ && !done);
    advancing_ = false;
    // advancing_ is cleared first, since finishAdding shows messages that may run events and call
    // back in.
    if (done) finishAdding();
}

void FileList::startProbes()
{
    // Probes run ahead of the first file still out by a few pool's worth, no further: results
    // wait in order behind a slow file, and that wait stays small.
    const size_t ahead = size_t(ProbeRunner::parallelProbes()) * 4;
    AddSession& s = *adding_;
    // Entries that need no probe are applied without being started, so nextToApply can pass
    // nextToStart. Pulling nextToStart up keeps applied entries from being probed.
    s.nextToStart = std::max(s.nextToStart, s.nextToApply);
    while (s.nextToStart < s.entries.size() && s.nextToStart < s.nextToApply + ahead) {
        AddEntry& entry = s.entries[s.nextToStart++];
        // Skipped entries get no ticket but still count toward the window.
        if (entry.step == AddEntry::Step::Probe) entry.ticket = probes_->start(entry.fileName);
    }
}

void FileList::takeProbe(quint64 ticket, const ProbeResult& result)
{
    // Results that arrive after the session has ended are ignored.
    if (!adding_) return;
    AddSession& s = *adding_;
    // Only entries that were started and not yet applied are searched. A ticket found nowhere,
    // such as one abandoned by stopAfterCurrentFile, is dropped.
    for (size_t i = s.nextToApply; i < s.nextToStart; ++i) {
        if (s.entries[i].ticket != ticket) continue;
        s.entries[i].result = result;
        advance();
        return;
    }
}

void FileList::apply(AddEntry& entry)
{
    AddSession& s = *adding_;
    // An entry named twice in one add is probed twice and found here the second time.
    if (entry.step == AddEntry::Step::Duplicate || contains(entry.fileName)) {
        s.duplicates.add(entry.fileName);
        return;
    }
    if (entry.step == AddEntry::Step::WrongType) {
        s.notRecognised.add(entry.fileName, FileTypeProblem());
        return;
    }
    // A Probe entry reaches this point only when ready, so result is set.
    ProbeResult& result = *entry.result;
    switch (result.outcome) {
    case ProbeOutcome::NotRecognised:
        s.notRecognised.add(entry.fileName, result.problem);
        return;
    case ProbeOutcome::Failed:
        // A failed probe only beeps; it adds no record and no message.
        QApplication::beep();
        return;
    case ProbeOutcome::Added:
        break;
    }
    // The probe's record is moved out; the entry is not used again after being applied.
    items_.push_back(std::make_unique<TList_item>(std::move(result.item)));
    emit changed();
}

// With nextToApply 2, nextToStart 6 and entry 2 a Probe entry, keep becomes 3. The probes of
// entries 3 to 5 are abandoned, and the session shrinks to 3 entries, so it ends once entry 2's
// result is applied.
void FileList::stopAfterCurrentFile()
{
    AddSession& s = *adding_;
    // The file being probed is the first one whose probe has started and not been taken.
    size_t keep = s.nextToApply;
    if (keep < s.nextToStart && s.entries[keep].step == AddEntry::Step::Probe) ++keep;
    for (size_t i = keep; i < s.entries.size(); ++i)
        if (s.entries[i].ticket != 0) probes_->abandon(s.entries[i].ticket);
    s.entries.resize(std::max(keep, s.nextToApply));
    // Keeps nextToStart inside the shortened vector.
    s.nextToStart = std::min(s.nextToStart, s.entries.size());
    // Not from here: this may be called from inside advance().
    QMetaObject::invokeMethod(this, [this] { if (adding_) advance(); }, Qt::QueuedConnection);
}

void FileList::finishAdding()
{
    // adding_ is moved out first, so it is null during the messages; takeProbe and the queued
    // advance then do nothing.
    const std::unique_ptr<AddSession> session = std::move(adding_);
    QApplication::restoreOverrideCursor();
    // With a close pending, the messages and the new selection are skipped.
    if (closeAfterAdding_.isNull()) {
        if (session->notRecognised.count() > 0)
            prompt(window_, kTips, notRecognisedMessage(session->notRecognised));
        if (session->duplicates.count() > 0)
            prompt(window_, kTips, duplicateMessage(session->duplicates));
        // The last record is selected, even one that was already there, so an add that added
        // nothing to a non-empty list still moves the selection and re-enables the controls.
        for (auto& item : items_) item->Selected = 0;
        if (!items_.empty()) {
            selected_ = count() - 1;
            items_.back()->Selected = 1;
            emit changed();
            applyListFilled();
        }
    }
    // busy_ is cleared only after the messages, so commands given while they are open are still
    // ignored.
    busy_ = false;
    emit addingFinished();
    // A close asked for during the messages above is carried out too.
    if (closeAfterAdding_) {
        // Drops still waiting are discarded when the window is closing.
        waitingDrops_.clear();
        QPointer<QWidget> window = closeAfterAdding_;
        closeAfterAdding_.clear();
        // The close is queued so it runs after this call stack unwinds. The copied QPointer is
        // checked again, in case the window is deleted before the close runs.
        QMetaObject::invokeMethod(window, [window] { if (window) window->close(); },
                                  Qt::QueuedConnection);
    } else if (!waitingDrops_.isEmpty()) {
        // The next drop starts once this add has unwound.
        QTimer::singleShot(0, this, [this] {
            // Each timer start handles one queued drop; the rest follow from that drop's own
            // finishAdding.
            if (!waitingDrops_.isEmpty() && !busy_) addDropped(waitingDrops_.takeFirst());
        });
    }
}

void FileList::deferClose(QWidget* window)
{
    // During finishAdding's messages, adding_ is already null while busy_ is still true. The
    // window is then only recorded here, and finishAdding closes it after the messages.
    closeAfterAdding_ = window;
    if (adding_) stopAfterCurrentFile();
}

void FileList::stopPlayer()
{
    if (controls_.stopPlayer) controls_.stopPlayer();
}

// Play is shown and Pause hidden, Stop is disabled and the player is stopped, so the new selection
// starts unplayed.
void FileList::applyListFilled()
{
    const FileListControls& c = controls_;
    setEnabled(c.DELETE_Button, true);
    setEnabled(c.Remove, true);
    setEnabled(c.FileInformation, true);
    setEnabled(c.Clear, true);
    setEnabled(c.clear_button, true);
    setEnabled(c.Play_Button, true);
    setVisible(c.Play_Button, true);
    setVisible(c.Pause_Button, false);
    setEnabled(c.Stop_Button, false);
    stopPlayer();
    setEnabled(c.EFFECT_BUTTON, true);
    for (QAbstractButton* b : {c.ADD_TEXT_BUTTON, c.ADD_IMAGE_BUTTON, c.ADD_SIGN_BUTTON}) setEnabled(b, true);
    for (QAction* a : {c.AddText, c.AddImage, c.AddShape}) setEnabled(a, true);
    setEnabled(c.RUN_Button, true);
    setEnabled(c.StartWatermarking, true);
}

// remove passes true, so removing the last record disables Play; clear leaves Play's enabled state
// as it was.
void FileList::applyListEmptied(bool disablePlay)
{
    const FileListControls& c = controls_;
    setEnabled(c.Clear, false);
    setEnabled(c.clear_button, false);
    setEnabled(c.RUN_Button, false);
    setEnabled(c.StartWatermarking, false);
    // selected_ is reset before changed() so listeners read no selection.
    selected_ = -1;
    emit changed();
    setEnabled(c.FileInformation, false);
    setEnabled(c.Remove, false);
    setEnabled(c.DELETE_Button, false);
    stopPlayer();
    setVisible(c.Display, false);
    if (disablePlay) setEnabled(c.Play_Button, false);
    setVisible(c.Play_Button, true);
    setVisible(c.Pause_Button, false);
    setEnabled(c.Stop_Button, false);
    setEnabled(c.EFFECT_BUTTON, false);
    for (QAbstractButton* b : {c.ADD_TEXT_BUTTON, c.ADD_IMAGE_BUTTON, c.ADD_SIGN_BUTTON}) setEnabled(b, false);
    for (QAction* a : {c.AddText, c.AddImage, c.AddShape}) setEnabled(a, false);
}

void FileList::remove()
{
    if (busy_ || selected_ < 0 || selected_ >= count()) return;
    items_.erase(items_.begin() + selected_);
    if (!items_.empty()) {
        // Removing the last row moves the selection to the new last row; otherwise the row that
        // slid into the place is selected. For example, with 3 records and index 2 removed, the
        // selection becomes 1.
        if (selected_ >= count()) selected_ = count() - 1;
        items_[size_t(selected_)]->Selected = 1;
        emit changed();
        stopPlayer();
        return;
    }
    applyListEmptied(true);
}

void FileList::clear()
{
    if (busy_) return;
    items_.clear();
    applyListEmptied(false);
}

bool FileList::selectRow(int row)
{
    // Pressing the row that is already selected returns false without stopping the player.
    if (row < 0 || row >= count() || row == selected_) return false;
    for (auto& item : items_) item->Selected = 0;
    selected_ = row;
    items_[size_t(row)]->Selected = 1;
    const FileListControls& c = controls_;
    setEnabled(c.DELETE_Button, true);
    setEnabled(c.Remove, true);
    setEnabled(c.Play_Button, true);
    setVisible(c.Play_Button, true);
    setVisible(c.Pause_Button, false);
    setEnabled(c.Stop_Button, false);
    setVisible(c.Display, false);
    setEnabled(c.EFFECT_BUTTON, true);
    stopPlayer();
    for (QAbstractButton* b : {c.ADD_TEXT_BUTTON, c.ADD_IMAGE_BUTTON, c.ADD_SIGN_BUTTON}) setEnabled(b, true);
    for (QAction* a : {c.AddText, c.AddImage, c.AddShape}) setEnabled(a, true);
    emit changed();
    return true;
}

// For example, "AVI *.avi;*.avm" becomes "AVI *.avi;*.avm (*.avi *.avm)".
QStringList dialogNameFilters()
{
    QStringList filters;
    for (const QString& entry : openDialogFilters())
        filters << entry + QStringLiteral(" (") + entryPatterns(entry) + QLatin1Char(')');
    return filters;
}

QFileDialog* makeMediaFileDialog(QWidget* parent)
{
    // Qt's own dialog: its patterns match regardless of case, as on the file systems the
    // filter list was written for.
    auto* dialog = new QFileDialog(parent);
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = dialogNameFilters();
    dialog->setNameFilters(filters);
    // initialOpenDialogFilter() must be a valid index into these entries.
    dialog->selectNameFilter(filters.at(initialOpenDialogFilter()));
    return dialog;
}

QStringList chooseMediaFiles(QWidget* parent)
{
    // The unique_ptr deletes the dialog on return, although it also has a parent.
    std::unique_ptr<QFileDialog> dialog(makeMediaFileDialog(parent));
    if (dialog->exec() != QDialog::Accepted) return {};
    return dialog->selectedFiles();
}

QString chooseMediaFolder(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Please Select Folder..."));
}

}  // namespace qv
