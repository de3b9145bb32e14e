/*
 * Puts recording windows in place of the import's warning dialog and progress window and keeps
 * what they are told in one shared Record. The constructor installs two factories; the import then
 * makes its windows through them, and each window reads its script from the Record and writes to
 * it. A test queues answers with Answer, sets limits through State(), runs the import and reads
 * State() afterwards. The factories are shared by the whole program, so use one instance at a
 * time: destroying any instance clears both.
 */
#pragma once

#include "batch/ImportWindows.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <memory>

namespace Quarn {

// Stands in for the operator in front of the import's windows: installed
// for its lifetime, it answers each import warning with the next scripted
// action (Cancel when none is left, counted in Unanswered) and records what
// the windows were shown. A progress window asks to cancel once it has been
// updated CancelAfterUpdates times.
class ScriptedImportWindows
{
public:
    // One Record serves all windows of an instance. The "made" counters only grow, while the
    // "open" ones fall again on destruction and return to 0 once every window is gone.
    struct Record
    {
        QQueue<ImportAction> answers;
        QStringList warnings;
        int unanswered = 0;
        int dialogsMade = 0;
        int dialogsOpen = 0;
        int progressWindowsMade = 0;
        int progressWindowsOpen = 0;
        QStringList progressTexts; // caption, then information line
        QList<double> progress;
        // A negative value never cancels; 0 cancels at the first look at the status, before any
        // update.
        int cancelAfterUpdates = -1;
        bool shownModeless = false;
    };

    ScriptedImportWindows()
    {
        // The factory holds its own share of the record, so a window that outlives this object
        // still writes to a live Record.
        SetImportWarningDialogFactory(
            [record = m_record] { return std::make_unique<Dialog>(record); });
        SetProgressWindowFactory(
            [record = m_record] { return std::make_unique<Progress>(record); });
    }
    ~ScriptedImportWindows()
    {
        SetImportWarningDialogFactory({});
        SetProgressWindowFactory({});
    }
    // A copy would clear the factories on its destruction while the first object was still in use.
    ScriptedImportWindows(const ScriptedImportWindows &) = delete;
    ScriptedImportWindows &operator=(const ScriptedImportWindows &) = delete;

    // Adds to the queue, so several calls are answered in the order they were made.
    void Answer(std::initializer_list<ImportAction> actions)
    {
        for (const ImportAction action : actions)
            m_record->answers.enqueue(action);
    }
    Record &State() { return *m_record; }

private:
    class Dialog : public IImportWarningDialog
    {
    public:
        explicit Dialog(std::shared_ptr<Record> record)
            : m_record(std::move(record))
        {
            ++m_record->dialogsMade;
            ++m_record->dialogsOpen;
        }
        ~Dialog() override { --m_record->dialogsOpen; }
        void SetMessage(const QString &message) override { m_message = message; }
        void ShowModal() override
        {
            // Recorded when shown, not when set: a message that is never shown leaves no entry.
            m_record->warnings << m_message;
            if (m_record->answers.isEmpty()) {
                ++m_record->unanswered;
                m_action = ImportAction::Cancel;
            } else {
                m_action = m_record->answers.dequeue();
            }
        }
        ImportAction GetAction() const override { return m_action; }

    private:
        std::shared_ptr<Record> m_record;
        QString m_message;
        ImportAction m_action = ImportAction::Cancel;
    };

    class Progress : public IProgressWindow
    {
    public:
        explicit Progress(std::shared_ptr<Record> record)
            : m_record(std::move(record))
        {
            ++m_record->progressWindowsMade;
            ++m_record->progressWindowsOpen;
        }
        ~Progress() override { --m_record->progressWindowsOpen; }
        void SetCaption(const QString &caption) override { m_record->progressTexts << caption; }
        void SetInfo(const QString &information) override
        {
            m_record->progressTexts << information;
        }
        QString Status() const override
        {
            // The count is that of the shared Record, so updates of an earlier progress window
            // count too. With cancelAfterUpdates at 3, two updates still give the status set last;
            // from the third on the answer is CANCEL, whatever SetStatus says.
            const int updates = static_cast<int>(m_record->progress.size());
            if (m_record->cancelAfterUpdates >= 0 && updates >= m_record->cancelAfterUpdates)
                return QStringLiteral("CANCEL");
            return m_status;
        }
        void SetStatus(const QString &status) override { m_status = status; }
        void SetProgress(double percent) override { m_record->progress << percent; }
        void ShowModeless() override { m_record->shownModeless = true; }

    private:
        std::shared_ptr<Record> m_record;
        QString m_status;
    };

    std::shared_ptr<Record> m_record = std::make_shared<Record>();
};

} // namespace Quarn
