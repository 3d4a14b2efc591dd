#include "imageview/ImageSaver.h"

#include "app/AppContext.h"
#include "imageview/PictureView.h"
#include "imageview/SaveFormats.h"
#include "imageview/ViewImageWriter.h"
#include "platform/Prompts.h"

#include <QDir>

namespace orrinel {
namespace {
const QString kMenueSavePics = QStringLiteral("MenueSavePics");
constexpr int kFormats = 6;
const QString kCannotSave = QStringLiteral("Cannot save images: ");
} // namespace

QString form12::optionStoreas(int index) {
    return QStringLiteral("OptionStoreas-%1").arg(index);
}

ImageSaver::ImageSaver(AppContext& ctx) : ctx_(ctx) {}

void ImageSaver::MenueSavePics_Click() {
    if (ctx_.form1.isChecked(kMenueSavePics)) {
        ctx_.form1.setChecked(kMenueSavePics, false);
        return;
    }
    ctx_.form1.setChecked(kMenueSavePics, false); // on only once a name is chosen
    if (form12_.isVisible(form12::kForm12, false)) return; // already asking
    const int current = ctx_.g.SaveFormat >= 0 && ctx_.g.SaveFormat < kFormats ? ctx_.g.SaveFormat : 0;
    for (int i = 0; i < kFormats; ++i)
        form12_.setChecked(form12::optionStoreas(i), i == current);
    form12_.setVisible(form12::kForm12, true);
}

void ImageSaver::CommandOk_Click() {
    if (!form12_.isVisible(form12::kForm12, false)) return;
    int chosen = 0;
    for (int i = 0; i < kFormats; ++i)
        if (form12_.isChecked(form12::optionStoreas(i))) chosen = i;
    ctx_.g.SaveFormat = chosen;
    form12_.setVisible(form12::kForm12, false);
    ctx_.DebugLog(QStringLiteral("Selected imagequality:") + QString::number(chosen));

    const SaveFormatInfo& format = saveFormatInfo(chosen);
    // The dialog opens on the user's home folder with the name "Bild" proposed.
    const QString chosenName = ctx_.prompts.saveFileName(QStringLiteral("Select filename to save pictures"),
                                                         QDir::home().filePath(QStringLiteral("Bild")),
                                                         format.filter);
    if (chosenName.isEmpty()) return; // cancelled: saving stays off
    const std::optional<QString> base = saveBasePath(chosenName);
    if (!base) return; // a name too short to lose its extension: nothing is switched on
    SaveBasePath_ = *base;
    ctx_.prompts.message(SaveBasePath_);
    SaveCounter_ = 0;
    failing_ = false;
    ctx_.form1.setChecked(kMenueSavePics, true);
}

void ImageSaver::saveDisplayed() {
    const int code = ctx_.g.SaveFormat >= 0 && ctx_.g.SaveFormat < kFormats ? ctx_.g.SaveFormat : 0;
    const SaveFormatInfo& format = saveFormatInfo(code);
    const QString file = savedFileName(SaveBasePath_, SaveCounter_, code);
    QString why;
    const bool ok = savesTheView(code) ? writeViewImage(ctx_.pictureView->picture(), file, code, &why)
                                       : ctx_.imagelib.saveasFITS(file, &why);
    ctx_.DebugLog(format.logPrefix + SaveBasePath_ + QString::number(SaveCounter_) + format.extension +
                  QStringLiteral(" :") + (ok ? QStringLiteral("True") : QStringLiteral("False")));
    if (!ok && !failing_) {
        // Once per run of failures, so a full disk does not fill the log with reasons all night.
        ctx_.DebugLog(QStringLiteral("Cannot save ") + file + QStringLiteral(": ") + why);
        ctx_.ShowStatus(kCannotSave + why);
    } else if (ok && failing_ && ctx_.form1.text(QStringLiteral("StatusBar1-4")).contains(kCannotSave)) {
        ctx_.ShowStatus(QString()); // only our own complaint: a guiding warning shown since stays
    }
    failing_ = !ok;
    ++SaveCounter_;
}

} // namespace orrinel
