#pragma once

#include "foundation/AskTellUser.h"

#include <QList>
#include <QQueue>

namespace Quarn {

// Stands in for the user in front of the message boxes: installed for its
// lifetime (the previous presenter comes back when it goes), it records
// every box and answers each question with the next scripted answer, or with
// the box's default answer when none is left. A box with the single OK button
// takes no scripted answer.
class ScriptedMessagePresenter : public IMessagePresenter
{
public:
    struct Box
    {
        QString title;
        QString text;
        MsgBoxStyle style;
        int defaultButton;
        MsgBoxAnswer answer;
    };

    ScriptedMessagePresenter();
    ~ScriptedMessagePresenter() override;

    ScriptedMessagePresenter(const ScriptedMessagePresenter &) = delete;
    ScriptedMessagePresenter &operator=(const ScriptedMessagePresenter &) = delete;

    void ScriptAnswer(MsgBoxAnswer answer) { m_answers.enqueue(answer); }
    const QList<Box> &Boxes() const { return m_boxes; }
    int UnusedAnswers() const { return static_cast<int>(m_answers.size()); }
    void Clear();

    MsgBoxAnswer Present(const MessageBoxRequest &box) override;

private:
    IMessagePresenter *m_previous;
    QQueue<MsgBoxAnswer> m_answers;
    QList<Box> m_boxes;
};

} // namespace Quarn
