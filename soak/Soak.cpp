// Thousands of exchanges between the link, on the RtMidi backend, and the simulator program on
// a private JACK server, with the simulator sending clock, active sensing and notes around
// every reply. Every value written is read back and every sequence sent is fetched again, so a
// reply that is lost or taken for another shows. The process's resident memory is sampled as
// it goes.
//
// Usage: quorvane-soak [EXCHANGES [PERIOD]]   (defaults 10000 and 256 frames at 48 kHz)
// Prints the samples and a summary; exit status 0 when no reply was lost or mismatched and the
// memory stayed flat after the warm-up.

#include "RtMidiBackend.h"
#include "Scene.h"
#include "link/DeviceProtocol.h"
#include "sequences/SequenceTransfer.h"
#include "settings/DeviceSettings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

constexpr int kSampleEvery = 500;
// Exchanges before the memory baseline is taken: buffers and RtMidi's queues have grown by then.
constexpr int kWarmUp = 1000;
constexpr long kFlatKilobytes = 1024;
// One exchange in this many moves a sequence out and back; the rest write or read a parameter.
constexpr int kSequenceEvery = 25;

// The process's own memory (heap and stacks): the JACK server's shared buffers, which it also
// maps, would hide any growth.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "RssAnon:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

bool Open(MidiLink& link, const e2e::SimulatorProgram& simulator) {
    link.EnumerateMidiPorts();
    const auto find = [](const auto& entries, const std::string& name) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].Name.empty() && entries[i].Name == e2e::ListedName(name)) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    };
    link.SelectedOutputPort = find(link.MidiPortTable.Outputs, simulator.in);
    link.SelectedInputPort = find(link.MidiPortTable.Inputs, simulator.out);
    return link.SelectedOutputPort >= 0 && link.SelectedInputPort >= 0 && link.OpenMidi() == 0;
}

// A reply that never came is lost; any other failure, or a value or dump other than the one
// stored, is a mismatch.
enum class Verdict { Matched, Lost, Mismatched };

Verdict Judge(bool noReply, bool matches) {
    if (noReply) {
        return Verdict::Lost;
    }
    return matches ? Verdict::Matched : Verdict::Mismatched;
}

struct Tally {
    int exchanges = 0;
    int lost = 0;
    int mismatched = 0;
    Clock::duration longest{};

    void count(Verdict verdict, Clock::duration took) {
        ++exchanges;
        longest = std::max(longest, took);
        lost += verdict == Verdict::Lost ? 1 : 0;
        mismatched += verdict == Verdict::Mismatched ? 1 : 0;
    }
};

class Soak {
public:
    Soak(MidiLink& link, unsigned seed) : link_(link), random_(seed) {}

    void exchange(Tally& tally) {
        const auto start = Clock::now();
        if (tally.exchanges % kSequenceEvery == kSequenceEvery - 1) {
            sequence(tally, start);
        } else if (tally.exchanges % 2 == 0) {
            write(tally, start);
        } else {
            read(tally, start);
        }
    }

private:
    void write(Tally& tally, Clock::time_point start) {
        const auto number = static_cast<std::uint8_t>(random_() % kParameters);
        const auto value = static_cast<std::uint8_t>(random_());
        const int result = SetParameter(link_, number, value);
        // A write whose acknowledgement went astray may still have reached the board: the
        // value there is unknown until it is read again.
        stored_[number] = result == 0 ? value : -1;
        tally.count(Judge(result == 3, result == 0), Clock::now() - start);
    }

    void read(Tally& tally, Clock::time_point start) {
        const auto number = static_cast<std::uint8_t>(random_() % kParameters);
        std::uint8_t value = 0;
        const int result = GetParameter(link_, number, value);
        const bool known = stored_[number] >= 0;
        const bool matches = result == 0 && (!known || value == stored_[number]);
        if (result == 0) {
            stored_[number] = value;
        }
        tally.count(Judge(result == 3, matches), Clock::now() - start);
    }

    // Two exchanges: the slot out to the board, then the board's dump of it back.
    void sequence(Tally& tally, Clock::time_point start) {
        SequenceSlot& out = slots_[SlotNumber::One];
        out = {};
        const std::array<std::uint8_t, 4> header{0xF0, 0x7D, 0x23, 0x24};
        std::copy(header.begin(), header.end(), out.data.begin());
        const std::size_t data = 8 + random_() % 56;
        for (std::size_t i = 0; i < data; ++i) {
            out.data[4 + i] = static_cast<std::uint8_t>(random_() % 0x80);
        }
        out.data[4 + data] = 0xF7;
        out.length = static_cast<std::int32_t>(5 + data);
        const int sent = SetSequence(slots_, SlotNumber::One, link_);
        tally.count(Judge(sent == 2, sent == 0), Clock::now() - start);

        const auto fetchStart = Clock::now();
        SequenceSlots back;
        const int fetched = GetSequence(back, SlotNumber::One, link_);
        SequenceSlot expected = out;
        expected.data[3] = DumpCommand(SlotNumber::One);
        tally.count(Judge(fetched == 2, fetched == 0 && back[SlotNumber::One] == expected),
                    Clock::now() - fetchStart);
    }

    static constexpr std::size_t kParameters = 18;
    MidiLink& link_;
    std::mt19937 random_;
    std::array<int, kParameters> stored_{-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                         -1, -1, -1, -1, -1, -1, -1, -1, -1};
    SequenceSlots slots_;
};

} // namespace

int main(int argc, char** argv) {
    const int target = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int period = argc > 2 ? std::stoi(argv[2]) : 256;
    e2e::Scene scene({"--unrelated-traffic"}, period);
    std::string failure;
    if (!scene.start(failure)) {
        std::fprintf(stderr, "quorvane-soak: %s\n", failure.c_str());
        return 1;
    }
    // Cycles in which a JACK client missed its deadline lose what it was to carry: a reply lost
    // then is the server's doing, not the link's.
    const e2e::XrunCounter xruns;
    Tally tally;
    long baseline = 0;
    long highest = 0;
    long last = 0;
    const auto began = Clock::now();
    {
        RtMidiBackend backend("Quorvane Soak");
        const DeviceSettings settings;
        MidiLink link(backend, settings.MidiChannel);
        if (!Open(link, scene.simulator) || RequestIdentity(link) != 0) {
            std::fprintf(stderr, "quorvane-soak: cannot reach the simulator\n");
            return 1;
        }
        Soak soak(link, 20240601u);
        std::printf("%10s %8s %10s %6s %12s\n", "exchanges", "lost", "mismatched", "xruns",
                    "RssAnon kB");
        int nextSample = kSampleEvery;
        while (tally.exchanges < target) {
            soak.exchange(tally);
            if (tally.exchanges >= nextSample || tally.exchanges >= target) {
                nextSample += kSampleEvery;
                last = ResidentKilobytes();
                if (tally.exchanges >= kWarmUp && baseline == 0) {
                    baseline = last;
                }
                highest = std::max(highest, last);
                std::printf("%10d %8d %10d %6d %12ld\n", tally.exchanges, tally.lost,
                            tally.mismatched, xruns.count(), last);
                std::fflush(stdout);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const long growth = std::max(highest, last) - baseline;
    std::printf("exchanges %d in %.1f s (%.1f per second), longest %.1f ms\n", tally.exchanges,
                seconds, tally.exchanges / seconds,
                std::chrono::duration<double, std::milli>(tally.longest).count());
    std::printf(
        "lost %d, mismatched %d, JACK xruns %d (period %d frames, realtime where permitted)\n",
        tally.lost, tally.mismatched, xruns.count(), period);
    std::printf("RssAnon after warm-up %ld kB, highest %ld kB, last %ld kB, growth %ld kB\n",
                baseline, highest, last, growth);
    const bool flat = baseline > 0 && growth <= kFlatKilobytes;
    return tally.lost == 0 && tally.mismatched == 0 && flat ? 0 : 1;
}
