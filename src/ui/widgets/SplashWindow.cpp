/*
 * Draws the program logo and builds the splash and about dialogs. The splash sizes Frame1 from its
 * own size hint, then asks splashLayout where the optional language and partner frames go and how
 * tall the window is. It places each frame by hand at Frame1's width. A timer, a key or a click
 * closes it. The about dialog is a fixed-size grid that deletes itself on close, and showAbout
 * brings back an open one under the same parent instead of making another.
 */
#include "ui/widgets/SplashWindow.h"

#include "app/AppContext.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace orrinel {
namespace {

constexpr int kMargin = 8; // the top of Frame1, and every other margin of the splash

// Labels use Arial at the given point size, bold unless told otherwise, so the design holds
// whatever the desktop font is.
QLabel* text(QWidget* parent, const char* name, const QString& caption, double points, bool bold = true) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QFrame* box(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

} // namespace

QPixmap orrinelLogo(int size) {
    QPixmap pixmap(size, size);
    // The transparent fill lets the corners outside the disc show the background.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0, 0, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(12, 20, 48));
    p.drawEllipse(all.adjusted(1, 1, -1, -1));
    const QPointF c = all.center();
    QRadialGradient glow(c, size * 0.18);
    glow.setColorAt(0, QColor(255, 255, 230));
    glow.setColorAt(0.35, QColor(255, 240, 160));
    glow.setColorAt(1, QColor(255, 240, 160, 0));
    p.setBrush(glow);
    p.drawEllipse(c, size * 0.18, size * 0.18);
    QPen reticle(QColor(255, 80, 80), qMax(1.0, size / 40.0));
    p.setPen(reticle);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, size * 0.3, size * 0.3);
    const double in = size * 0.12, out = size * 0.42;
    p.drawLine(QPointF(c.x() - out, c.y()), QPointF(c.x() - in, c.y()));
    p.drawLine(QPointF(c.x() + in, c.y()), QPointF(c.x() + out, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - out), QPointF(c.x(), c.y() - in));
    p.drawLine(QPointF(c.x(), c.y() + in), QPointF(c.x(), c.y() + out));
    return pixmap;
}

SplashWindow::SplashWindow(const SplashTexts& t, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Frameless, the dialog would have no edge, so the style sheet draws a two-pixel border in the
    // palette's dark colour.
    setStyleSheet(QStringLiteral("QDialog#frmSplash { border: 2px solid palette(dark); }"));

    QFrame* frame1 = box(this, "Frame1");
    auto* grid = new QGridLayout(frame1);
    auto* logo = new QLabel(frame1);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setPixmap(orrinelLogo(128));
    // Spanning four rows puts the logo beside all four text lines.
    grid->addWidget(logo, 0, 0, 4, 1);
    grid->addWidget(text(frame1, "lblCompanyProduct", t.lblCompanyProduct, 18), 0, 1);
    grid->addWidget(text(frame1, "lblProductName", t.lblProductName, 36), 1, 1);
    grid->addWidget(text(frame1, "lblPlatform", t.lblPlatform, 8.25), 2, 1);
    QLabel* version = text(frame1, "lblVersion", t.lblVersion, 12);
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(version, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(24);

    QFrame* language = box(this, "FrameLanguage");
    auto* lv = new QVBoxLayout(language);
    QLabel* languageLine = text(language, "LabelLanguagefile", t.LabelLanguagefile, 9, false);
    languageLine->setAlignment(Qt::AlignCenter);
    languageLine->setWordWrap(true);
    lv->addWidget(languageLine);

    QFrame* brand = box(this, "FrameBrand");
    auto* bv = new QVBoxLayout(brand);
    bv->setSpacing(7);                  // 100 twips between the image and its caption
    bv->setContentsMargins(8, 8, 8, 8); // 120 twips below the caption
    auto* image = new QLabel(brand);
    image->setObjectName(QStringLiteral("ImageBrand"));
    image->setAlignment(Qt::AlignHCenter);
    bv->addWidget(image);
    QLabel* brandLine = text(brand, "LabelBrand", t.LabelBrand, 9, false);
    brandLine->setAlignment(Qt::AlignCenter);
    bv->addWidget(brandLine);

    // A partner picture that cannot be loaded is left out; the rest of the splash still shows.
    bool showBrand = false;
    if (!t.brandImage.isEmpty()) {
        QPixmap picture(t.brandImage);
        if (!picture.isNull()) {
            // Wider pictures are scaled down to 600 pixels, keeping their proportions: 1200 x 400
            // becomes 600 x 200.
            image->setPixmap(picture.width() > 600 ? picture.scaledToWidth(600, Qt::SmoothTransformation) : picture);
            showBrand = true;
        }
    }

    // Frame1's natural width is used for every frame, so the three frames line up.
    const QSize frame1Size = frame1->sizeHint();
    const int width = frame1Size.width();
    std::optional<int> languageHeight;
    std::optional<int> brandHeight;
    if (t.showLanguage)
        languageHeight = language->hasHeightForWidth() ? language->heightForWidth(width) : language->sizeHint().height();
    if (showBrand) brandHeight = brand->sizeHint().height();
    // An empty optional tells splashLayout that its section is not shown.
    layout_ = splashLayout(kMargin, frame1Size.height(), languageHeight, brandHeight);

    // The dialog has no layout of its own, so each frame is positioned by hand from layout_.
    frame1->setGeometry(kMargin, kMargin, width, frame1Size.height());
    language->setVisible(t.showLanguage);
    if (t.showLanguage) language->setGeometry(kMargin, layout_.languageTop, width, *languageHeight);
    brand->setVisible(showBrand);
    if (showBrand) brand->setGeometry(kMargin, layout_.brandTop, width, *brandHeight);
    // The window is the shared width plus a margin on each side.
    setFixedSize(width + 2 * kMargin, layout_.windowHeight);

    // With no primary screen, the splash stays where the system puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }

    timer1_.setObjectName(QStringLiteral("Timer1"));
    timer1_.setSingleShot(true);
    timer1_.setInterval(kSplashMilliseconds);
    // Accepting ends the exec in runSplash.
    connect(&timer1_, &QTimer::timeout, this, &QDialog::accept);
    timer1_.start();
}

int SplashWindow::frame1Top() const {
    // This matches the top given to Frame1 in the constructor.
    return kMargin;
}

void SplashWindow::keyPressEvent(QKeyEvent* event) {
    // Any key press, like any mouse press, closes the splash early, and the event goes no further.
    event->accept();
    accept();
}

void SplashWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
    accept();
}

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
    const AboutTexts t = aboutTexts();
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(t.caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // The window is deleted on close, so callers of showAbout never delete it.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(orrinelLogo(64));
    icon->setAlignment(Qt::AlignTop);
    grid->addWidget(icon, 0, 0, 3, 1);
    QLabel* title = text(this, "lblTitle", t.lblTitle, 16);
    grid->addWidget(title, 0, 1);
    grid->addWidget(text(this, "lblVersion", t.lblVersion, 10, false), 1, 1);
    QString credits = t.lblDescription;
    // CRLF pairs are replaced first, then lone CRs, so "a\r\nb\rc" becomes "a\nb\nc"; the other
    // order would turn each CRLF into two breaks.
    credits.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QLabel* description = text(this, "lblDescription", credits.trimmed(), 9, false);
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(description, 2, 1);
    auto* line1 = new QFrame(this);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameShape(QFrame::HLine);
    line1->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line1, 3, 0, 1, 2);
    QLabel* disclaimer = text(this, "lblDisclaimer", t.lblDisclaimer, 8, false);
    disclaimer->setWordWrap(true);
    grid->addWidget(disclaimer, 4, 0, 1, 2);
    auto* line2 = new QFrame(this);
    line2->setObjectName(QStringLiteral("Line2"));
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line2, 5, 0, 1, 2);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    grid->addWidget(ok, 6, 1, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept); // Escape rejects, which closes too
    // With a fixed size, the window takes the layout's size hint and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void runSplash(AppContext& ctx) {
    SplashWindow splash(splashTexts(ctx.language, ctx.paths.programFolder));
    // exec blocks until the timer, a key or a click accepts the splash.
    splash.exec();
}

AboutWindow* showAbout(QWidget* parent) {
    // Only a direct child named frmAbout counts, and only when there is a parent; with none, each
    // call opens a new window.
    if (parent)
        if (auto* open = parent->findChild<AboutWindow*>(QStringLiteral("frmAbout"), Qt::FindDirectChildrenOnly)) {
            open->raise();
            open->activateWindow();
            return open;
        }
    auto* about = new AboutWindow(parent);
    // The window is shown without exec, so the caller goes on while it is open.
    about->show();
    return about;
}

} // namespace orrinel
