#pragma once
// Saving of the displayed frames: the Camera menu's "Sauver images" entry (MenueSavePics), the
// format window Form12 ("Save images") and the save step of the frame cycle.
//
// Switching saving on runs through two steps, each ended by the user:
//
//   MenueSavePics_Click()  checked: saving stops (entry unchecked). Otherwise the format window
//                          opens ("Form12" visible in form12(), the option of the last format set).
//   CommandOk_Click()      Form12's OK: SaveFormat = the option set (0 if none), the window closes,
//                          "Selected imagequality:" is logged and the save dialog asks for the
//                          name. The base path is that name without its last four characters; it
//                          is shown, the counter starts at 0 and the entry is checked. A cancelled
//                          dialog leaves saving off (SaveFormat keeps the new choice).
//
//   saveDisplayed()        after each displayed frame while the entry is checked: writes
//                          base + counter + extension (JPEG/TIFF of the view as displayed, FITS of
//                          the camera frame), logs the prefix of the format, the file name, " :"
//                          and True/False, and counts on. A file that cannot be written does not
//                          stop saving; the first failure of a run also logs and shows why.

#include "ui/ControlModel.h"

#include <QString>

namespace orrinel {
class AppContext;

namespace form12 {
inline const QString kForm12 = QStringLiteral("Form12"); // visible = the window is shown
inline const QString kCommandOk = QStringLiteral("CommandOk");
// OptionStoreas(0) .. OptionStoreas(5), one per SaveFormat.
QString optionStoreas(int index);
} // namespace form12

class ImageSaver {
public:
    explicit ImageSaver(AppContext& ctx);

    void MenueSavePics_Click();
    void CommandOk_Click();
    void saveDisplayed();

    ControlModel& form12() { return form12_; }
    const QString& SaveBasePath() const { return SaveBasePath_; }
    int SaveCounter() const { return SaveCounter_; }

private:
    AppContext& ctx_;
    ControlModel form12_;
    QString SaveBasePath_;
    int SaveCounter_ = 0;
    bool failing_ = false; // the last file could not be written (its reason was told)
};

} // namespace orrinel
