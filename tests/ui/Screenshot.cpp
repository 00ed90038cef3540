// Renders the receiver type selection dialog with a few entries into a PNG file:
//   ui_screenshot <file.png>
// Runs on any Qt platform; QT_QPA_PLATFORM=offscreen needs no display.

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "GnDecoder/GnDecoderUi.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_screenshot <file.png>\n");
        return 2;
    }
    QApplication application(argc, argv);
    CSelectDecoderType dialog("COM3");
    dialog.Add("Binary receiver, version 2", 5);
    dialog.Add("Binary receiver, version 1", 4);
    dialog.Add("NMEA 0183 receiver", 9);
    dialog.Add("RTCM 3 correction stream", 12);

    bool saved = false;
    QTimer::singleShot(0, [&] {
        saved = dialog.GetSafeWidget()->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
        dialog.EndDialog(IDOK);
    });
    dialog.DoModal();
    return saved ? 0 : 1;
}
