/*
 * Swaps itself in as the message presenter and back out, so nested presenters must end in reverse
 * order of their making.
 */
#include "ScriptedMessagePresenter.h"

namespace Quarn {

ScriptedMessagePresenter::ScriptedMessagePresenter()
    : m_previous(InstallMessagePresenter(this))
{}

ScriptedMessagePresenter::~ScriptedMessagePresenter()
{
    InstallMessagePresenter(m_previous);
}

void ScriptedMessagePresenter::Clear()
{
    m_answers.clear();
    m_boxes.clear();
}

MsgBoxAnswer ScriptedMessagePresenter::Present(const MessageBoxRequest &box)
{
    MsgBoxAnswer answer = box.DefaultAnswer();
    if (box.Buttons().size() > 1 && !m_answers.isEmpty())
        answer = m_answers.dequeue();
    // Recorded once the answer is settled, so Boxes() shows what the caller received.
    m_boxes.append({box.title, box.text, box.style, box.DefaultButton(), answer});
    return answer;
}

} // namespace Quarn
