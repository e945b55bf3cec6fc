#include "RenderOptions.h"

#include <gtest/gtest.h>

using namespace cantoria::render;

namespace
{
const juce::File workingDirectory ("/projects/organ");

ParsedArguments parse (const juce::String& commandLine)
{
    juce::StringArray arguments;
    arguments.addTokens (commandLine, " ", "");
    arguments.removeEmptyStrings();
    return parseArguments (arguments, workingDirectory);
}
} // namespace

TEST (RenderOptions, DefaultsRenderTheDemoIntoTheCurrentFolder)
{
    const auto parsed = parse ("");
    ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
    const auto& o = parsed.options;
    EXPECT_EQ (o.input, juce::File());
    EXPECT_EQ (o.output, workingDirectory.getChildFile ("cantoria-demo.wav"));
    EXPECT_EQ (o.sampleRate, 48000);
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_EQ (o.bitsPerSample, 24);
    EXPECT_DOUBLE_EQ (o.tailSeconds, 3.0);
    EXPECT_TRUE (o.parameters.empty());
    EXPECT_FALSE (o.showHelp);
}

TEST (RenderOptions, EveryOptionInBothSpellings)
{
    for (const auto* commandLine : { "-i song.mid -o out/x.wav -r 44100 -b 64 -t 0.5 --bits 16 -p MAIN_mainout=0.5 -p Transpose=-3",
                                     "--input=song.mid --output=out/x.wav --rate=44100 --block=64 --tail=0.5 --bits=16 "
                                     "--param=MAIN_mainout=0.5 --param Transpose=-3",
                                     "song.mid --output out/x.wav --rate 44100 --block 64 --tail 0.5 --bits 16 "
                                     "--param MAIN_mainout=0.5 --param Transpose=-3" })
    {
        SCOPED_TRACE (commandLine);
        const auto parsed = parse (commandLine);
        ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
        const auto& o = parsed.options;
        EXPECT_EQ (o.input, workingDirectory.getChildFile ("song.mid"));
        EXPECT_EQ (o.output, workingDirectory.getChildFile ("out/x.wav"));
        EXPECT_EQ (o.sampleRate, 44100);
        EXPECT_EQ (o.blockSize, 64);
        EXPECT_DOUBLE_EQ (o.tailSeconds, 0.5);
        EXPECT_EQ (o.bitsPerSample, 16);
        ASSERT_EQ (o.parameters.size(), 2u);
        EXPECT_EQ (o.parameters[0].id, "MAIN_mainout");
        EXPECT_EQ (o.parameters[0].value, "0.5");
        EXPECT_EQ (o.parameters[1].id, "Transpose");
        EXPECT_EQ (o.parameters[1].value, "-3");
    }
}

TEST (RenderOptions, AMidiFileGivesItsNameToTheDefaultOutputAndAbsolutePathsStay)
{
    const auto parsed = parse ("/music/song.mid");
    ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
    EXPECT_EQ (parsed.options.input, juce::File ("/music/song.mid"));
    EXPECT_EQ (parsed.options.output, workingDirectory.getChildFile ("song.wav"));
}

TEST (RenderOptions, LimitsAreInclusive)
{
    const auto low = parse ("--rate 8000 --block 1 --tail 0");
    ASSERT_TRUE (low.error.isEmpty()) << low.error;
    EXPECT_EQ (low.options.sampleRate, 8000);
    EXPECT_EQ (low.options.blockSize, 1);

    const auto high = parse ("--rate 384000 --block 65536 --tail 60");
    ASSERT_TRUE (high.error.isEmpty()) << high.error;
    EXPECT_EQ (high.options.sampleRate, 384000);
    EXPECT_EQ (high.options.blockSize, 65536);
    EXPECT_DOUBLE_EQ (high.options.tailSeconds, 60.0);
}

TEST (RenderOptions, HelpIsRecognisedAndDescribesTheOptions)
{
    EXPECT_TRUE (parse ("--help").options.showHelp);
    EXPECT_TRUE (parse ("-h --rate 1").options.showHelp);
    EXPECT_TRUE (parse ("--version").options.showVersion);
    EXPECT_FALSE (parse ("--help").options.showVersion);
    for (const auto* option : { "--input", "--output", "--rate", "--block", "--param", "--tail", "--bits", "--help", "--version" })
        EXPECT_TRUE (usageText().contains (option)) << option;
}

TEST (RenderOptions, BadArgumentsNameTheProblem)
{
    struct Case
    {
        const char* commandLine;
        const char* expected;
    };
    const Case cases[] = {
        { "--volume 3", "unknown option '--volume'" },
        { "-x", "unknown option '-x'" },
        { "--rate", "option --rate needs a value" },
        { "-o", "option -o needs a value" },
        { "--rate 7999", "sample rate '7999' out of range" },
        { "--rate 384001", "sample rate '384001' out of range" },
        { "--rate 44.1k", "sample rate '44.1k' out of range" },
        { "--rate 44100.5", "sample rate '44100.5' out of range" },
        { "--rate -48000", "sample rate '-48000' out of range" },
        { "--rate 1e99", "sample rate '1e99' out of range" },
        { "--block 0", "block size '0' out of range" },
        { "--block 65537", "block size '65537' out of range" },
        { "--block many", "block size 'many' out of range" },
        { "--tail -1", "tail '-1' out of range" },
        { "--tail 60.01", "tail '60.01' out of range" },
        { "--tail nan", "tail 'nan' out of range" },
        { "--bits 32", "bits per sample '32' not supported" },
        { "--param MAIN_mainout", "'MAIN_mainout' is not of the form ID=VALUE" },
        { "--param =1", "'=1' is not of the form ID=VALUE" },
        { "--param MAIN_mainout=", "'MAIN_mainout=' is not of the form ID=VALUE" },
        { "a.mid b.mid", "more than one MIDI file given: 'b.mid'" },
        { "a.mid --input b.mid", "more than one MIDI file given: 'b.mid'" },
        { "--output=", "empty output file name" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parse (c.commandLine);
        EXPECT_TRUE (parsed.error.contains (c.expected)) << c.commandLine << " -> '" << parsed.error << "'";
    }
}

TEST (RenderOptions, SampleFormats)
{
    struct Case { const char* value; int bits; };
    const Case cases[] { { "16", 16 }, { "24", 24 }, { "32f", 32 }, { "32F", 32 } };
    for (const auto& c : cases)
    {
        const auto parsed = parse (juce::String ("--bits ") + c.value);
        ASSERT_TRUE (parsed.error.isEmpty()) << c.value << ": " << parsed.error;
        EXPECT_EQ (parsed.options.bitsPerSample, c.bits) << c.value;
    }

    // 32-bit integer files are not offered: the error names the float format.
    EXPECT_TRUE (parse ("--bits 32").error.contains ("32f for float"));
    EXPECT_TRUE (usageText().contains ("--bits 16|24|32f"));
}

TEST (RenderOptions, NumbersAreParsedStrictly)
{
    struct Case
    {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        { "1", 1.0 }, { "+2.5", 2.5 }, { "-0.25", -0.25 }, { "1e3", 1000.0 }, { " 7 ", 7.0 },
        { "", std::nullopt }, { "abc", std::nullopt }, { "1.2.3", std::nullopt }, { "3 dB", std::nullopt },
        { "0x10", std::nullopt }, { "nan", std::nullopt }, { "inf", std::nullopt }, { "1,5", std::nullopt },
        { "--1", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseNumber (c.text), c.expected) << "'" << c.text << "'";
}
