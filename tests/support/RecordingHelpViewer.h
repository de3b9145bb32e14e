#pragma once

#include "foundation/AppError.h"
#include "printing/HelpViewer.h"

#include <QList>

namespace Quarn {

// Stands in for the help window: installed for its lifetime (the previous
// viewer comes back when it goes), it records every call and answers with
// the next window handle, or raises when told to fail.
class RecordingHelpViewer : public IHelpViewer
{
public:
    RecordingHelpViewer()
        : m_previous(InstallHelpViewer(this))
    {}
    ~RecordingHelpViewer() override { InstallHelpViewer(m_previous); }

    RecordingHelpViewer(const RecordingHelpViewer &) = delete;
    RecordingHelpViewer &operator=(const RecordingHelpViewer &) = delete;

    HelpWindowHandle Call(const HelpViewerCall &call) override
    {
        calls.append(call);
        if (fail)
            throw AppError(AppErrorBase, QStringLiteral("The help viewer is not there."));
        return nextHandle;
    }

    // The context ids of the topics shown, in order.
    QList<qint32> TopicsShown() const
    {
        QList<qint32> topics;
        for (const HelpViewerCall &call : calls) {
            if (call.command == HelpCommand::HelpContext)
                topics.append(call.topicId);
        }
        return topics;
    }

    QList<HelpViewerCall> calls;
    HelpWindowHandle nextHandle = 0x1234;
    bool fail = false;

private:
    IHelpViewer *m_previous;
};

} // namespace Quarn
