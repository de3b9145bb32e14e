#pragma once

#include "foundation/FormRegistry.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmAnonymiseVq7;
}

namespace Quarn {

class VQ7;

// The anonymise dialog: asks why a keeper response is to be made anonymous,
// then overwrites the keeper's personal details of the response in memory
// and appends the audit line to its comment (AnonymiseResponse). It never
// saves: the caller reads HasChanged once the modal show returns, saves the
// response when it is set, and unloads the dialog. Anonymise, Cancel and the
// close box only hide the dialog, so the caller still finds it loaded.
class frmAnonymiseVq7 : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmAnonymiseVq7(QWidget *owner = nullptr);
    ~frmAnonymiseVq7() override;

    void InitialiseForm() override {}
    // Keeps the response the dialog works on.
    void InitialiseForm(std::shared_ptr<VQ7> oVQ7);
    // True once the response has been anonymised.
    bool HasChanged() const { return m_hasChanged; }

public slots:
    // Cancel and Esc hide the dialog; it stays loaded (unlike a dialog's
    // own reject, which would delete it).
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void cmdOk_Click();

    std::unique_ptr<Ui::frmAnonymiseVq7> ui;
    std::shared_ptr<VQ7> m_response;
    bool m_hasChanged = false;
};

} // namespace Quarn
