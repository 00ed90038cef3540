// An outside program built against the installed package.
#include <GnDecoder/GnDecoder.h>
#ifdef CONSUMER_WITH_UI
#include <GnDecoder/GnDecoderUi.h>
#endif
#ifdef CONSUMER_WITH_RINEX
#include <GnDecoder/GnDecoderRinex.h>
#endif

#include <cstdio>

int main() {
    IONOT record{{1.0, 2.0, 3.0, 4.0}, {5.0, 6.0, 7.0, 8.0}, 604805};
    auto* block = new IonoRawBlock(&record);
    NotifyData* copy = block->Clone();
    bool ok = block->Sec() == 5.0 && copy->Delete() == 1 &&
              ClassNameChecksum("RawObsBlock", 11) == 0xC0AF1E13u;
    block->Release();
#ifdef CONSUMER_WITH_UI
    CSelectDecoderType dialog("consumer");
    dialog.Add("receiver", 5);
    ok = ok && dialog.GetSelected() == -1;  // nothing confirmed yet
#endif
#ifdef CONSUMER_WITH_RINEX
    ok = ok && gn::rinex::SatelliteName(51) == "R14" &&
         gn::rinex::SignalTable::Default().CodeOf(gn::rinex::System::kGps, ObsP1) == "1W";
#endif
    std::puts(ok ? "consumer ok" : "consumer failed");
    return ok ? 0 : 1;
}
