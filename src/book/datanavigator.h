// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace store {
class DataControl;
}

// A data control shown as a navigator bar: its caption between the first/previous and the
// next/last arrow buttons, which move the current record of the control's result. Moving
// never reads or writes the file.
class DataNavigator : public QWidget {
    Q_OBJECT

public:
    explicit DataNavigator(QWidget* parent = nullptr);

    void setDataControl(store::DataControl* control);
    void setCaption(const QString& caption);
    QString caption() const;

    QToolButton* firstButton() const { return m_first; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* lastButton() const { return m_last; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onFirstClicked();
    void onPreviousClicked();
    void onNextClicked();
    void onLastClicked();

private:
    // A result with records to move through; a control never refreshed has none.
    bool canMove() const;

    store::DataControl* m_control = nullptr;
    QToolButton* m_first;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_last;
    QLabel* m_caption;
};
