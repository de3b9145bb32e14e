#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPainter;
class QRect;
class QPushButton;
class QTimer;

namespace Quarn {

// The splash window, on screen while start-up works; when start-up is done it
// hands over to the log-on screen and closes. The main menu shows the same
// window as its About box.
//
// The hand-over is the timer's: its first tick comes 2000 ms after the window
// loads, later ones every 500 ms, and only a tick that finds GoAway set acts.
// So the splash is shown for at least two seconds, and start-up's own dialogs
// never race it.
class frmSplash : public QDialog
{
    Q_OBJECT

public:
    static constexpr int FirstTickMilliseconds = 2000;
    static constexpr int LaterTickMilliseconds = 500;

    explicit frmSplash(QWidget *parent = nullptr);
    ~frmSplash() override;

    // Set by start-up when its work is finished, also after a failure.
    bool GoAway() const { return m_goAway; }
    void SetGoAway(bool goAway) { m_goAway = goAway; }
    // Set by start-up's error handling before GoAway: the splash then closes
    // without opening the log-on screen.
    bool HasError() const { return m_hasError; }
    void SetHasError(bool hasError) { m_hasError = hasError; }
    // The window serves as the About box: no hand-over, and Close shown.
    void SetIsAboutBox(bool isAboutBox);

    // What the hand-over opens. The default loads, initialises and shows the
    // log-on screen (OpenLogonScreen); tests put in their own. Empty restores
    // the default.
    using LogonOpener = std::function<void()>;
    static void SetLogonOpener(LogonOpener opener);

    // "Version 1.27 20th May 2016".
    static QString VersionText();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void tmrintro_Timer();
    void cmdClose_Click();

    QLabel *m_lblVersion;
    QPushButton *m_cmdClose;
    QTimer *m_tmrintro;
    bool m_goAway = false;
    bool m_hasError = false;
    bool m_isAboutBox = false;
    bool m_closingByProgram = false;
};

// The splash picture, which the log-on screen shows behind its texts too.
void PaintSplashPicture(QPainter &painter, const QRect &area);

} // namespace Quarn
