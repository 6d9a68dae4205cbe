#pragma once
// Shows a server's certificate chain, leaf first: subject, issuer, validity and SHA-256 of each, so
// the user can decide whether to trust a certificate the system refused.
#include "FTP/Certificate.h"

#include <QDialog>
#include <string>
#include <vector>

namespace qarvo {

class CertificatePanel : public QDialog {
    Q_OBJECT
public:
    CertificatePanel(const std::vector<Certificate>& chain, QWidget* parent = nullptr);

    // The panel's text for one certificate.
    static std::string describe(const Certificate& certificate);
};

} // namespace qarvo
