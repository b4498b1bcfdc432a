#include "AlsaWatcher.h"

#include "AlsaMidiService.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

namespace quorvane::rtmidi {

namespace {

class SequencerWatcher final : public AlsaWatcher {
public:
    explicit SequencerWatcher(snd_seq_t* sequencer) : sequencer_(sequencer) {
        own_ = snd_seq_client_id(sequencer_);
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca(&info);
        if (snd_seq_get_client_info(sequencer_, info) == 0) {
            opener_ = snd_seq_client_info_get_pid(info);
        }
    }
    ~SequencerWatcher() override { snd_seq_close(sequencer_); }
    SequencerWatcher(const SequencerWatcher&) = delete;
    SequencerWatcher& operator=(const SequencerWatcher&) = delete;

    std::vector<int> clientsOfThisThread() override {
        std::vector<int> clients;
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca(&info);
        snd_seq_client_info_set_client(info, -1);
        while (snd_seq_query_next_client(sequencer_, info) >= 0) {
            const int client = snd_seq_client_info_get_client(info);
            if (client != own_ && snd_seq_client_info_get_type(info) == SND_SEQ_USER_CLIENT &&
                snd_seq_client_info_get_pid(info) == opener_) {
                clients.push_back(client);
            }
        }
        return clients;
    }

    bool sendsTo(int client, AlsaAddress destination) override {
        // The subscriptions that write to the destination name their senders.
        return subscribed(client, destination, SND_SEQ_QUERY_SUBS_WRITE);
    }

    bool receivesFrom(int client, AlsaAddress source) override {
        // The subscriptions that read from the source name their destinations.
        return subscribed(client, source, SND_SEQ_QUERY_SUBS_READ);
    }

private:
    bool subscribed(int client, AlsaAddress root, snd_seq_query_subs_type_t type) {
        // Addresses are bytes; a number beyond them names no port.
        if (root.client < 0 || root.client > 255 || root.port < 0 || root.port > 255) {
            return false;
        }
        snd_seq_query_subscribe_t* query = nullptr;
        snd_seq_query_subscribe_alloca(&query);
        snd_seq_addr_t address{};
        address.client = static_cast<unsigned char>(root.client);
        address.port = static_cast<unsigned char>(root.port);
        snd_seq_query_subscribe_set_root(query, &address);
        snd_seq_query_subscribe_set_type(query, type);
        snd_seq_query_subscribe_set_index(query, 0);
        // Fails past the last subscription, and at once for a port that no longer exists.
        while (snd_seq_query_port_subscribers(sequencer_, query) >= 0) {
            if (snd_seq_query_subscribe_get_addr(query)->client == client) {
                return true;
            }
            snd_seq_query_subscribe_set_index(query, snd_seq_query_subscribe_get_index(query) + 1);
        }
        return false;
    }

    snd_seq_t* const sequencer_;
    int own_ = -1;
    // The thread that opened the watcher, as the kernel reports it for each client: its thread id
    // as seen from the program's pid namespace.
    int opener_ = -1;
};

} // namespace

std::unique_ptr<AlsaWatcher> AlsaWatcher::Open(const std::string& clientName) {
    snd_seq_t* sequencer = nullptr;
    // Output only: the watcher asks the kernel and never receives events, so it needs no queue.
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
        return nullptr;
    }
    snd_seq_set_client_name(sequencer, clientName.c_str());
    return std::make_unique<SequencerWatcher>(sequencer);
}

std::optional<MidiService> OpenAlsaMidiService(const ClientNames& names) {
    // Without the sequencer device RtMidi's ALSA constructor fails anyway, after printing to
    // stderr.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        return std::nullopt;
    }
    return MakeAlsaMidiService(
        AlsaWatcher::Open(names.watcher),
        [&] { return MakeRtMidiIn(RtMidi::LINUX_ALSA, names.input); },
        [&] { return MakeRtMidiOut(RtMidi::LINUX_ALSA, names.output); });
}

} // namespace quorvane::rtmidi
