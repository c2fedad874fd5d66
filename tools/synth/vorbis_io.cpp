/*
 * Encodes stereo float samples into an Ogg Vorbis file and decodes such a file back into one
 * vector per channel plus its tags. When writing, samples pass through the encoder as blocks, then
 * packets, then Ogg pages, and each page goes to disk as soon as it is complete. The output grows
 * under a temporary name and takes its real name only once it is finished and closed. Failures in
 * both directions are reported as std::runtime_error.
 */
#include "vorbis_io.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace synth {
namespace {

constexpr int STREAM_SERIAL = 0x46465346;  // fixed, so builds are byte-identical
constexpr float QUALITY = 0.4f;            // about 128 kbit/s for stereo

// Lets unique_ptr close the file on every way out, including a throw. unique_ptr skips the deleter
// for a null pointer, so a failed fopen does not reach fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Ogg keeps a page's header and body in separate buffers, which must land in the file in this
// order. A short write counts as a failure.
void write_page(std::FILE* f, const ogg_page& page) {
    if (std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), f) !=
            static_cast<std::size_t>(page.header_len) ||
        std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), f) !=
            static_cast<std::size_t>(page.body_len))
        throw std::runtime_error("cannot write the sound file");
}

}  // namespace

void write_ogg(const std::string& path, const std::vector<float>& left, const std::vector<float>& right, int rate,
               const Tags& tags) {
    const std::string partial = path + ".part";
    {
        // The enclosing block ends before the rename, so the file is closed by then. Mode "wb"
        // also empties a .part file left by an earlier failed run.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(partial.c_str(), "wb"));
        if (!file) throw std::runtime_error("cannot open " + partial + " for writing");

        vorbis_info info;
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, 2, rate, QUALITY) != 0) {
            vorbis_info_clear(&info);
            throw std::runtime_error("the Vorbis encoder refused its settings");
        }
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        for (const auto& [key, value] : tags) vorbis_comment_add_tag(&comment, key.c_str(), value.c_str());

        vorbis_dsp_state dsp;
        vorbis_block block;
        ogg_stream_state stream;
        // Each state builds on the one before: the analysis state on info, the block on the
        // analysis state.
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, STREAM_SERIAL);

        // A decoder needs these three packets, in this order, before it can read any audio.
        ogg_packet header, header_comment, header_code;
        vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &header_comment);
        ogg_stream_packetin(&stream, &header_code);
        // Flushing forces the headers out although they may not fill a page, so the audio begins
        // on a page of its own, as the Vorbis format requires.
        ogg_page page;
        while (ogg_stream_flush(&stream, &page) != 0) write_page(file.get(), page);

        constexpr std::size_t CHUNK = 4096;
        bool done = false;
        for (std::size_t at = 0; !done;) {
            // The length of left sets the count for both channels, so right must hold at least as
            // many samples. 10000 samples go in as 4096, 4096 and 1808; then n is 0.
            const std::size_t n = std::min(CHUNK, left.size() - at);
            if (n == 0) {
                // A count of zero tells the encoder that the input has ended. It then marks the
                // last packet, and the loop stops when the page carrying that mark is written, not
                // when the samples run out.
                vorbis_analysis_wrote(&dsp, 0);
            } else {
                float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
                std::copy_n(left.begin() + static_cast<long>(at), n, buffer[0]);
                std::copy_n(right.begin() + static_cast<long>(at), n, buffer[1]);
                vorbis_analysis_wrote(&dsp, static_cast<int>(n));
                at += n;
            }
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                // No packet is taken here, because the bitrate manager collects the block and
                // hands out packets below.
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                    ogg_stream_packetin(&stream, &packet);
                    while (ogg_stream_pageout(&stream, &page) != 0) {
                        write_page(file.get(), page);
                        if (ogg_page_eos(&page) != 0) done = true;
                    }
                }
            }
        }
        // Cleared in reverse order of setup, as the analysis state still refers to info.
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        // Pushes out what stdio still buffers, so a full disk shows up before the rename replaces
        // a good file.
        if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot rename to " + path);
}

Decoded read_ogg(const std::string& path) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) throw std::runtime_error(path + " is not an Ogg Vorbis file");
    Decoded out;
    // The info belongs to vf and must not be used after ov_clear; -1 asks for the current stream.
    const vorbis_info* info = ov_info(&vf, -1);
    out.rate = static_cast<int>(info->rate);
    out.channels.resize(static_cast<std::size_t>(info->channels));
    if (const vorbis_comment* vc = ov_comment(&vf, -1)) {
        for (int i = 0; i < vc->comments; ++i) {
            const std::string entry(vc->user_comments[i], static_cast<std::size_t>(vc->comment_lengths[i]));
            // Only the first '=' separates, so "TITLE=a=b" gives the value "a=b". Entries without
            // one are dropped.
            const auto eq = entry.find('=');
            if (eq != std::string::npos) out.tags.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
    }
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // Returns samples per channel, often fewer than asked for; 0 is the end and a negative
        // value an error. The pcm buffers belong to vf, so they are copied before the next read.
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n == 0) break;
        if (n < 0) {
            ov_clear(&vf);
            throw std::runtime_error(path + " is damaged");
        }
        for (std::size_t c = 0; c < out.channels.size(); ++c)
            out.channels[c].insert(out.channels[c].end(), pcm[c], pcm[c] + n);
    }
    ov_clear(&vf);
    return out;
}

}  // namespace synth
