/*
 * Scrolls a block of text lines through the widget, taking its position from elapsed clock time
 * rather than from counted timer ticks. Steps() turns the time since an origin into whole steps,
 * BlockTop() folds those into one pass, and paintEvent() draws the result. The timer merely
 * compares the current step with the painted one and asks for a repaint when they differ. Whatever
 * changes the rate of counting must read Steps() first and hand it to restartCount(), or the block
 * would jump.
 */
#include "TACredits.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace {

// Where a pass starts, beyond the edge the block enters from.
constexpr int LeadIn = 15;

// A steady clock is unaffected by changes to the system time, so setting the clock cannot make the
// text leap.
qint64 monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TACredits::TACredits(QWidget* parent)
    : QWidget(parent), color_(palette().color(QPalette::Button)),
      borderColor_(palette().color(QPalette::Button)), font_{QWidget::font()},
      linkFont_{QWidget::font()}, anchorFont_{QWidget::font()}, clock_(monotonicMs),
      timer_(new QTimer(this)) {
    // Counting starts at construction. With the origin left at 0, the clock's whole reading would
    // be counted as steps.
    originMs_ = clock_();
    // The position follows from the clock; the timer only decides when to look.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(intervalMs_);
    connect(timer_, &QTimer::timeout, this, &TACredits::onTick);
}

void TACredits::SetCredits(const QStringList& lines) {
    credits_ = lines;
    update();
}

void TACredits::SetAnimate(bool animate) {
    if (animate == animate_)
        return;
    // Read before animate_ flips, because Steps() takes a different branch afterwards: stopping
    // would otherwise fall back to the old originStep_ and lose the progress made since.
    const qint64 reached = Steps();
    animate_ = animate;
    restartCount(reached);
    updateTimer();
}

void TACredits::SetInterval(int milliseconds) {
    // The steps so far were earned at the old interval, so they are fixed before it changes. The
    // fraction of a step in progress is dropped.
    const qint64 reached = Steps();
    // Steps() divides by this value, so it must never be 0.
    intervalMs_ = std::max(1, milliseconds);
    restartCount(reached);
    timer_->setInterval(intervalMs_);
}

void TACredits::SetDirection(TScrollDirection direction) {
    // The step count is kept, so the block moves at once to the place the same step has in the
    // other direction's pass.
    direction_ = direction;
    update();
}

void TACredits::SetSmooth(TSmoothParts parts) {
    smooth_ = parts;
    update();
}

void TACredits::SetSmoothTop(int rows) {
    smoothTop_ = std::max(0, rows);
    update();
}

void TACredits::SetSmoothBottom(int rows) {
    smoothBottom_ = std::max(0, rows);
    update();
}

void TACredits::SetTextOffset(int pixels) {
    textOffset_ = pixels;
    update();
}

void TACredits::SetTextAlign(TTextAlign align) {
    textAlign_ = align;
    update();
}

void TACredits::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void TACredits::SetBorderColor(const QColor& color) {
    borderColor_ = color;
    update();
}

void TACredits::SetShowBorder(bool show) {
    showBorder_ = show;
    update();
}

void TACredits::SetFont(const TCreditsFont& font) {
    font_ = font;
    update();
}

void TACredits::SetBackgroundImage(const QImage& image) {
    backgroundImage_ = image;
    update();
}

void TACredits::SetForegroundImage(const QImage& image) {
    foregroundImage_ = image;
    update();
}

void TACredits::SetClock(Clock clock) {
    clock_ = std::move(clock);
    // The old origin means nothing on the new clock, so a fresh one is read from it.
    restartCount(0);
    update();
}

qint64 TACredits::Steps() const {
    if (!animate_)
        return originStep_;
    // Whole steps only: 120 ms after the origin at an interval of 50 adds 2. A clock reading
    // before the origin counts as no time passed.
    return originStep_ + std::max<qint64>(0, clock_() - originMs_) / intervalMs_;
}

int TACredits::BlockHeight() const {
    return int(credits_.size()) * QFontMetrics(font_.font).lineSpacing();
}

int TACredits::PassLength() const {
    return height() + BlockHeight() + LeadIn;
}

int TACredits::BlockTop(qint64 steps) const {
    // The pass is at least LeadIn long, so the divisor is not 0 even for an empty widget without
    // lines. With height 100 and a block of 60 a pass has 175 steps: forward the top runs from -75
    // to 99, backward from 115 to -59.
    const int intoPass = int(steps % PassLength());
    if (direction_ == sdForward)
        return -BlockHeight() - LeadIn + intoPass;
    return height() + LeadIn - intoPass;
}

void TACredits::restartCount(qint64 fromStep) {
    originStep_ = fromStep;
    originMs_ = clock_();
}

void TACredits::updateTimer() {
    if (animate_ && isVisible())
        timer_->start();
    else
        timer_->stop();
}

void TACredits::onTick() {
    // A tick may come early or late; one that finds the step already painted costs no repaint.
    if (Steps() != paintedStep_)
        update();
}

void TACredits::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void TACredits::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void TACredits::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    const QRect inner = showBorder_ ? area.adjusted(1, 1, -1, -1) : area;
    painter.fillRect(area, color_);

    painter.save();
    painter.setClipRect(inner);
    if (!backgroundImage_.isNull())
        painter.drawImage(inner, backgroundImage_);

    // Stored before drawing and used for the position below, so onTick() compares against exactly
    // what is on screen.
    paintedStep_ = Steps();
    const int lineHeight = QFontMetrics(font_.font).lineSpacing();
    const Qt::Alignment align = textAlign_ == taLeft     ? Qt::AlignLeft
                                : textAlign_ == taCenter ? Qt::AlignHCenter
                                                         : Qt::AlignRight;
    painter.setFont(font_.font);
    painter.setPen(font_.color);
    QRect line(inner.left() + textOffset_, BlockTop(paintedStep_), inner.width() - 2 * textOffset_,
               lineHeight);
    for (const QString& text : credits_) {
        // Lines wholly outside the inner area are skipped, but the rectangle still advances past
        // them.
        if (line.bottom() >= inner.top() && line.top() <= inner.bottom())
            painter.drawText(line, static_cast<int>(align | Qt::AlignTop | Qt::TextSingleLine),
                             text);
        line.translate(0, lineHeight);
    }

    // The veil goes over text and background image alike, while the foreground image, drawn later,
    // stays unblended.
    paintBlends(painter, inner);
    if (!foregroundImage_.isNull())
        painter.drawImage(inner, foregroundImage_);
    // Lifts the clip, which excludes the very pixels the border is drawn on.
    painter.restore();

    if (showBorder_) {
        painter.setPen(borderColor_);
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, hence the
        // reduction to stay inside the widget.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
}

// Row r of a blend n rows deep is covered by the background at (n - r) / n:
// wholly at the edge, hardly at the blend's inner end.
void TACredits::paintBlends(QPainter& painter, const QRect& inner) const {
    auto cover = [&](int y, int r, int n) {
        QColor veil = color_;
        // For n = 4 the opacities are 1, 0.75, 0.5 and 0.25 from the edge inwards. With n = 0 the
        // loops below never call this, so nothing is divided by 0.
        veil.setAlphaF(float(n - r) / float(n));
        painter.fillRect(inner.left(), y, inner.width(), 1, veil);
    };
    if (smooth_.testFlag(spTop))
        for (int r = 0; r < smoothTop_; ++r)
            cover(inner.top() + r, r, smoothTop_);
    if (smooth_.testFlag(spBottom))
        for (int r = 0; r < smoothBottom_; ++r)
            cover(inner.bottom() - r, r, smoothBottom_);
}
