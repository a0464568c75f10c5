#pragma once
// When the user last pressed a key or moved the mouse anywhere in the
// program: an application event filter that notes the time of each such
// event by a clock that tests can replace.
#include <QObject>

#include <functional>

class TInputIdleWatch : public QObject {
    Q_OBJECT
public:
    explicit TInputIdleWatch(QObject* parent = nullptr);
    ~TInputIdleWatch() override;

    // Milliseconds since the last key press or mouse movement (since the
    // watch was made when there was none).
    qint64 IdleMs() const;
    // Notes an input now (as an event would).
    void Touch();

    // The clock in milliseconds; by default a monotonic one.
    std::function<qint64()> Clock;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 m_last = 0;
};
