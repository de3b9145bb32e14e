#pragma once

#include "foundation/FormRegistry.h"

#include <QDialog>

class QPushButton;
class QTextBrowser;

namespace Quarn {

// The information window: the notice on the use of data, read from
// "IMPORTANT_INFORMATION.html" in the program folder. Opened from the main
// menu in its place; shows the menu again when it closes.
class frmInfo : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    static constexpr QLatin1StringView InformationFileName{"IMPORTANT_INFORMATION.html"};
    // The space kept around the text and the button (100 twips).
    static constexpr int Margin = 7;

    explicit frmInfo(QWidget *owner = nullptr);
    ~frmInfo() override;

    // Loads the information file; raises when it is missing or unreadable.
    void InitialiseForm() override;

public slots:
    // Esc closes the window as Close does.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void PlaceControls();

    QTextBrowser *m_rtfMoreInfo;
    QPushButton *m_cmdReturn;
};

} // namespace Quarn
