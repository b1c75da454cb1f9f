#pragma once
// The start-up picture shown while the program prepares its windows.

#include <QWidget>

namespace shell {

class Tfrm_SdsSplash : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_SdsSplash(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace shell
