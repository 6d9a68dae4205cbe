#pragma once
// The strip at the bottom of the main window: six text fields at fixed dividers, and a spinner
// with a busy label over the right end of the last field.
#include <QLabel>
#include <QWidget>
#include <array>

namespace qarvo {

class Spinner;

class StatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<int, 5> dividers = {120, 190, 340, 500, 660};

    explicit StatusBar(QWidget* parent = nullptr);

    std::array<QLabel*, 6> fields{};
    Spinner* spinner();
    QLabel* busyLabel();
    void setField(int index, const std::string& text);
    std::string field(int index) const;
    void showBusy(bool busy);
    bool isShowingBusy() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    Spinner* spinner_ = nullptr;
    QLabel* busyLabel_ = nullptr;
};

} // namespace qarvo
