// rks-encoder MANIFEST OUTPUT
//
// MANIFEST has one line per sample, in bank order:
//     <wav file> <root note> <layer velocity> <loop length>
// A loop length of 0 writes the sample without loop fields. Paths are relative to the
// manifest's folder; '#' starts a comment. Two-channel files become stereo samples.
// The rate of each sample is the one in its WAV header.

#include "RksEncoder.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: rks-encoder MANIFEST OUTPUT.rks\n";
        return 2;
    }

    try
    {
        const std::filesystem::path manifestPath (argv[1]);
        const auto manifestBytes = cantoria::rks::readInputFile (manifestPath.string(), std::size_t (1) << 20);
        std::istringstream manifest (std::string (manifestBytes.begin(), manifestBytes.end()));

        std::vector<cantoria::rks::EncoderSample> samples;
        std::string line;
        int lineNumber = 0;

        while (std::getline (manifest, line))
        {
            ++lineNumber;
            line = line.substr (0, line.find ('#'));
            std::istringstream fields (line);
            std::string file;
            cantoria::rks::EncoderSample s;

            if (! (fields >> file))
                continue;

            if (! (fields >> s.rootNote >> s.layerVelocity >> s.loopLength))
                throw std::runtime_error (manifestPath.string() + ":" + std::to_string (lineNumber) + ": expected <wav> <root> <velocity> <loop length>");

            const auto wav = cantoria::rks::readWav ((manifestPath.parent_path() / file).string());
            s.rate = wav.rate;
            s.looped = s.loopLength > 0;

            for (std::size_t i = 0; i < wav.interleaved.size(); i += static_cast<std::size_t> (wav.channels))
            {
                s.frames.push_back (wav.interleaved[i]);
                if (wav.channels == 2)
                    s.secondFrames.push_back (wav.interleaved[i + 1]);
            }

            samples.push_back (std::move (s));
        }

        const auto stream = cantoria::rks::encodeRks (samples);
        std::ofstream out (argv[2], std::ios::binary);
        out.write (reinterpret_cast<const char*> (stream.data()), static_cast<std::streamsize> (stream.size()));
        if (! out)
            throw std::runtime_error (std::string (argv[2]) + ": cannot write");

        std::cout << argv[2] << ": " << samples.size() << " samples, "
                  << cantoria::rks::totalBlockFrames (samples) << " frames, " << stream.size() << " bytes\n";
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "rks-encoder: " << e.what() << "\n";
        return 1;
    }
}
