// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: every mistake in its own words, the options that parse,
// and the usage text made from the list of options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hosts/options.h"

using platform::Options;

namespace {

// args is taken by value because argv needs writable pointers into the strings. They are gone once
// parse returns, so what the tests read afterwards from options and error must not point into
// them.
bool parse(std::vector<std::string> args, Options& options, std::string& error) {
    // This comes before any pointer is taken: inserting moves the strings, and pointers taken
    // earlier could then lead to another word or to freed memory.
    args.insert(args.begin(), "puffy_world");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // No null pointer closes argv here, so the count is its only bound. It includes the program
    // name: --scale 17 arrives as 3.
    return platform::parseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

}  // namespace

// The words a player reads after "puffy_world: ", exactly.
TEST(CommandLine, EachMistakeIsReportedInItsOwnWords) {
    // Numbers are tried just past their limits: 17 for a scale of 1 to 16, 101 for a volume of 0
    // to 100, 15 for an icon size from 16. A missing value and a wrong one have different words:
    // --scale alone "needs a number", while --scale 17 is told the range and shown its value.
    const struct {
        // The words without the program name, which parse adds. The order of the checks matters
        // too: --icon-size=15 is told its range although --make-icon is also lacking, while
        // --icon-size 32 passes the range and is then told about --make-icon.
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"-h=x"}, "unknown option \"-h=x\""},
        // An empty word is no option, not even one without a short name.
        {{"", "--script", "s"}, "unknown option \"\""},
        {{"--help=x"}, "--help takes no value"},
        {{"--mute=yes"}, "--mute takes no value"},
        {{"--script"}, "--script needs a file name"},
        {{"--data-dir="}, "--data-dir needs a folder, not an empty one"},
        {{"--date"}, "--date needs a date YYYY-MM-DD"},
        {{"--date", "2023-02-29"}, "--date needs a real date as YYYY-MM-DD, not \"2023-02-29\""},
        {{"--scale"}, "--scale needs a number"},
        {{"--scale", "17"}, "--scale needs a whole number from 1 to 16, not \"17\""},
        // The option takes no more digits than 16 has, where the file takes three.
        {{"--scale", "016"}, "--scale needs a whole number from 1 to 16, not \"016\""},
        {{"--volume"}, "--volume needs a number from 0 to 100"},
        {{"--volume", "101"}, "--volume: volume needs a whole number from 0 to 100, not \"101\""},
        {{"--icon-size", "0256", "--make-icon", "i.png"},
         "--icon-size needs a whole number from 16 to 256, not \"0256\""},
        {{"--icon-size=15"}, "--icon-size needs a whole number from 16 to 256, not \"15\""},
        {{"--renderer"}, "--renderer needs auto, software or accelerated"},
        {{"--renderer", "opengl"}, "--renderer needs auto, software or accelerated, not \"opengl\""},
        {{"--key", "LEFT"}, "--key needs NAME=KEY, not \"LEFT\""},
        {{"--button"}, "--button needs NAME=KEY"},
        {{"--button", "=b"}, "--button needs NAME=BUTTON, not \"=b\""},
        {{"--key", "LEFT=A", "--key", "RIGHT=A"}, "--key: A is bound twice: it is already LEFT"},
        {{"--button=F5=turbo"}, "--button: unknown controller input \"turbo\""},
        {{"--key", "JUMP=A"},
         "--key: unknown key name \"JUMP\" ([keys] binds STOP, HELP, UP, DOWN, LEFT, RIGHT, RETURN, ESC, F1 to F10, "
         "MUTE, VOLUME_DOWN, VOLUME_UP, SCREENSHOT, PAUSE)"},
        // The first mistake is the one reported.
        {{"--volume", "101", "--bogus"}, "--volume: volume needs a whole number from 0 to 100, not \"101\""},
        {{"--icon-size", "32"}, "--icon-size works only with --make-icon"},
        {{"--audio-out", "a.wav"}, "--audio-out works only with --headless"},
        {{"--record", "a", "--replay", "b"}, "--replay and --record cannot be used together"},
        // A script may come with a replay (for its shots and texts), but not into --info.
        {{"--replay", "b", "--script", "s", "--info"},
         "--info only reads the replay: no --timedemo, --script, --final-shot, --final-text, --audio-out or "
         "--data-dir with it"},
        // A timedemo plays in a window too, but needs a replay to time.
        {{"--timedemo", "--script", "b"}, "--timedemo works only with --replay"},
        {{"--headless"}, "--headless needs --script FILE or --replay FILE (nothing else can press keys)"},
        {{"--info"}, "--info works only with --replay"},
        {{"--replay", "b", "--info", "--final-text", "t.txt"},
         "--info only reads the replay: no --timedemo, --script, --final-shot, --final-text, --audio-out or "
         "--data-dir with it"},
        {{"--replay", "b", "--data-dir", "d", "--info"},
         "--info only reads the replay: no --timedemo, --script, --final-shot, --final-text, --audio-out or "
         "--data-dir with it"},
    };
    // Some mistakes lie between options. The second --key finds A already taken by the first, and
    // the rows with --info get the same words whether the forbidden option comes before or after
    // it.
    for (const auto& c : cases) {
        // Several rows share a first word, so the expected text has to tell them apart. front()
        // needs at least one word in the row.
        SCOPED_TRACE(c.args.front());
        // A new object for each row: a replay left over from another could satisfy the --timedemo
        // that has to fail without one.
        Options options;
        std::string error;
        // EXPECT lets the other rows run after a wrong one. A refusal without a message is caught
        // by the next check, as error starts empty and no row expects an empty text.
        EXPECT_FALSE(parse(c.args, options, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLine, TheOptionsNotReadElsewhereReachTheirFields) {
    Options icon;
    std::string error;
    // ASSERT, because the fields mean nothing after a refusal. 16 is the smallest size allowed,
    // and --icon-size is refused without --make-icon. One value is joined by = and the other is
    // the next word, so both forms are covered.
    ASSERT_TRUE(parse({"--make-icon=i.png", "--icon-size", "16"}, icon, error)) << error;
    EXPECT_EQ(icon.makeIcon, "i.png");
    EXPECT_EQ(icon.iconSize, 16);
    // Asked of an untouched object, since icon already holds 16.
    EXPECT_EQ(Options().iconSize, 256) << "the icon is drawn at its full size unless asked";

    Options run;
    // --record stands without --replay, as the two exclude each other, and without --headless, so
    // a run in a window must accept it and the final files too.
    ASSERT_TRUE(parse({"--record", "r.replay", "--final-shot", "f.png", "--final-text=f.txt", "--settings", "s.ini"},
                      run, error))
        << error;
    EXPECT_EQ(run.record, "r.replay");
    EXPECT_EQ(run.finalShot, "f.png");
    EXPECT_EQ(run.finalText, "f.txt");
    EXPECT_EQ(run.settingsFile, "s.ini");
    EXPECT_FALSE(run.help || run.version || run.timedemo);

    Options timed;
    // The replay serves twice: --headless needs it or a script, and --timedemo is refused without
    // it.
    ASSERT_TRUE(parse({"--headless", "--replay", "x.replay", "--timedemo"}, timed, error)) << error;
    EXPECT_EQ(timed.replay, "x.replay");
    EXPECT_TRUE(timed.timedemo);
    Options info;
    ASSERT_TRUE(parse({"--replay", "x.replay", "--info"}, info, error)) << error;
    EXPECT_TRUE(info.info);
    // --timedemo and --info both go with a replay, but asking for the one must not switch on the
    // other.
    EXPECT_FALSE(timed.info);

    // --help and --version print and end, so nothing else need hang together.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h", "--headless"}, {"--audio-out", "a.wav", "--version"}}) {
        // Without -h or --version both lists would be refused: --headless has no script or replay,
        // and --audio-out has no --headless. --version comes last in its list, so the checks
        // between options have to wait until the whole line is read.
        Options o;
        EXPECT_TRUE(parse(args, o, error)) << error;
        EXPECT_TRUE(o.help || o.version);
    }
}

// The manual page is made from this text, so it is held to the letter.
TEST(CommandLine, TheUsageListsEveryOptionLaidOut) {
    // The raw string starts right after its opening bracket and ends with a newline, so the usage
    // must have no empty line in front and must close its last line. Every space counts. A new
    // option or a changed limit in the usage, such as 1 to 16, has to be entered here as well.
    EXPECT_EQ(platform::usageText(), R"(usage: puffy_world [options]
  --headless           run without a window or sound device, on a virtual clock
                       (needs --script or --replay)
  --script FILE        scripted input: lines of wait S, press K..., shot PATH, text PATH
                       (with --replay: no press)
  --audio-out FILE     with --headless: write everything sounded as a mono 16-bit WAV
  --date YYYY-MM-DD    the date the game sees (for the best-players table)
  --data-dir DIR       the folder holding PUFFY_S.DAT and PUFFY_W.DAT
  --scale N|fit        window size as a whole multiple of 640 x 400 (1 to 16 or fit: the
                       largest that fits the screen, the default)
  --fullscreen         start in fullscreen (Alt+Enter toggles)
  --renderer KIND      how the window is drawn: auto (default; the graphics card where
                       there is one), software or accelerated
  --timing-log FILE    in a window: write when each picture was made and shown, each
                       key taken and each wait woke, for scripts/measure/cpu.sh
  --windowed           start in a window
  --aspect             show the picture at 4:3, the shape of the monitors of its time
  --no-aspect          show it at 640 x 400's own shape (the default)
  --volume N           sound volume, 0 to 100 (default 100)
  --mute               start with the sound off (M switches)
  --no-mute            start with the sound on
  --scale-shots        screenshot keys save the window as shown, not 640 x 400
  --no-scale-shots     screenshot keys save the 640 x 400 screen (the default)
  --key NAME=KEY[,KEY] bind a machine key or action to host keys, e.g. --key F5=Space
  --button NAME=INPUT  bind a machine key or action to controller inputs, e.g. --button F5=b
  --settings FILE      read the settings from FILE instead of the data folder's puffy_world.ini
  --record FILE        write a replay of the run (keys, ticks, date and data files)
  --replay FILE        play a replay back (headless: at full speed; window: at its pace,
                       STOP leaves); its data files go to a temporary folder or --data-dir
  --timedemo           with --replay: play it as fast as it goes (in a window: shown once a
                       refresh) and print the speed and a SHA-256 digest
  --info               with --replay: print its length, date, host, pairs and final score
                       and end, showing nothing
  --final-shot PATH    write the screen as a PNG when the program ends
  --final-text PATH    write the text layer when the program ends
  --make-icon FILE     write the program's icon, a daifuku drawn by the game, as an
                       RGBA PNG and end
  --icon-size N        with --make-icon: the icon's width and height (16 to 256,
                       default 256)
  --version            print the version
  --help               this text
exit status: 0 at the end of the program, 1 after an error (or a replay that went otherwise),
             2 for a bad command line, script or replay file
)");
}
