/*
 * Hosts one LV2 plug-in through lilv and also writes 32-bit float WAV files. The constructor runs
 * Impl::load, which builds the world, the URID map and the options before instantiating. It then
 * calls connectPorts, which wires each recognised port to host-owned buffers and activates the
 * instance. Each run copies the caller's audio into per-channel scratch buffers, forges the queued
 * messages into the input atom sequence, runs the instance, and parses patch:Set replies from the
 * output sequence. It then copies the processed audio back. State save and restore pass keys and
 * types as URI strings through the same URID map.
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

namespace
{
// The size of each atom sequence buffer, 65536 bytes (8192 uint64_t). It is also announced to the
// plug-in as the sequenceSize option, so the plug-in knows the capacity of the output buffer.
constexpr size_t atomBufferBytes = 64 * 1024;

/** URIs to integers and back, as a host's URID feature gives them. */
class UridMap
{
public:
    // Returns the known id for a URI, or appends the URI and uses the new vector size as its id.
    // The first URI gets 1, the next 2, and a repeat of the first gets 1 again. This means 0 is
    // never handed out.
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;

        uris.emplace_back (uri);
        const auto id = (LV2_URID) uris.size();
        ids.emplace (uri, id);
        return id;
    }

    // Ids index the vector at id - 1. An id of 0, or one past the count, yields nullptr.
    const char* unmap (LV2_URID id) const
    {
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    // Captureless lambdas convert to the C function pointers these structs need, and `this` is the
    // handle. A copied UridMap would still point at the original, so Impl must stay at one
    // address; the unique_ptr in Lv2Host keeps it there.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    // Position i holds the URI with id i + 1, and `ids` is the reverse lookup.
    std::vector<std::string> uris;
    std::map<std::string, LV2_URID> ids;
};

// Lets Node own a LilvNode so every URI node made below is freed on scope exit, including early
// returns.
struct NodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

/** An 8-byte aligned buffer for an atom sequence port. */
struct AtomBuffer
{
    // Storing uint64_t keeps the buffer 8-byte aligned, as atoms need.
    std::vector<uint64_t> storage = std::vector<uint64_t> (atomBufferBytes / sizeof (uint64_t));

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
};
} // namespace

// Holds everything whose address the plug-in is given (control values, options, atom and audio
// buffers). The instance therefore sees the same storage for its whole life.
struct Lv2Host::Impl
{
    std::string error;
    UridMap urids;
    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    bool activated = false;

    // Set by the constructor before load(), which reads them.
    double sampleRate = 0.0;
    int32_t maxBlock = 0;
    // The option entries point at these fields rather than holding values, so the fields must
    // outlive the instance.
    float sampleRateOption = 0.0f;
    Lv2IntegerOptions integerOptions;
    // Wide enough for any integer width; the plug-in reads the first `size` bytes (little-endian).
    int64_t minBlockOption = 0, maxBlockOption = 0, sequenceSizeOption = 0;
    // Ends with an all-zero entry, which marks the end of the list for the plug-in.
    std::vector<LV2_Options_Option> options;

    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<float> controlValues; // one slot per port; control ports point into it
    // -1 means the plug-in has no port with that designation or kind.
    int enabledPort = -1, latencyPort = -1;
    AtomBuffer eventsIn, eventsOut;
    int atomInPort = -1, atomOutPort = -1;
    std::vector<std::vector<float>> scratch; // per channel: input copy, output

    /** A message for the next block: a patch:Set when `property` is set, else a bare object. */
    struct PendingObject
    {
        std::string type, subject, property;
        float value = 0.0f;
    };
    // Filled by setParameter and sendObject, then emptied by writeEvents at the next run.
    std::vector<PendingObject> pending;
    // Cleared and refilled by readEvents on every run, so it only ever shows the last block.
    std::vector<std::pair<std::string, float>> reported;

    // On any failure it returns false with `error` set. The world and any instance are still freed
    // by the destructor.
    bool load (const std::string& bundleDirectory, const std::string& pluginUri)
    {
        world = lilv_world_new();

        // A slash is appended so the bundle is named as a directory URI; "/b/k.lv2" becomes
        // "/b/k.lv2/".
        auto directory = bundleDirectory;
        if (directory.empty() || directory.back() != '/')
            directory += '/';

        const Node bundle { lilv_new_file_uri (world, nullptr, directory.c_str()) };
        lilv_world_load_bundle (world, bundle.get());

        const Node uri { lilv_new_uri (world, pluginUri.c_str()) };
        // Only the given bundle is loaded, so the URI must be a plug-in of that bundle or the
        // lookup returns nullptr.
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());
        if (plugin == nullptr)
            return fail ("the bundle has no plug-in " + pluginUri);

        // The values go in before instantiation because the plug-in reads options then. The
        // nominal block length shares the maximum's storage.
        sampleRateOption = (float) sampleRate;
        maxBlockOption = maxBlock;
        sequenceSizeOption = (int64_t) atomBufferBytes;
        // Every integer option uses the one type and width the caller chose. A width of 8 reads
        // the whole int64_t, and a width of 4 reads its low four bytes.
        const auto intType = urids.map (integerOptions.typeUri.c_str()), floatType = urids.map (LV2_ATOM__Float);
        const auto intSize = integerOptions.size;
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), intSize, intType, &minBlockOption },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), intSize, intType, &maxBlockOption },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), intSize, intType, &maxBlockOption },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), intSize, intType, &sequenceSizeOption },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        // The data these features point at lives in Impl: the map structs and the options vector.
        const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
        const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        // Carries no data; it declares that run will never be given more than the maximum block
        // length.
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            return fail ("the plug-in refused to instantiate");

        return connectPorts (plugin);
    }

    // Classifies each port as audio, control or atom, and fails on any other kind. After the loop
    // it requires paired audio ports, sizes the scratch buffers, connects them, and activates the
    // instance last.
    bool connectPorts (const LilvPlugin* plugin)
    {
        const Node audioClass { lilv_new_uri (world, LV2_CORE__AudioPort) };
        const Node controlClass { lilv_new_uri (world, LV2_CORE__ControlPort) };
        const Node atomClass { lilv_new_uri (world, LV2_ATOM__AtomPort) };
        const Node inputClass { lilv_new_uri (world, LV2_CORE__InputPort) };
        const Node enabledDesignation { lilv_new_uri (world, LV2_CORE__enabled) };
        const Node latencyDesignation { lilv_new_uri (world, LV2_CORE__latency) };

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized before any pointer into it is taken and never resized afterwards, so the pointers
        // given to the plug-in stay valid.
        controlValues.assign (numPorts, 0.0f);
        std::vector<float> defaults (numPorts, 0.0f);
        // Ports without a default come back as NaN, which becomes 0 below.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            // Only audio and atom ports use the direction. Input and output control ports both
            // read or write their own controlValues slot, which is how the latency value is later
            // read back.
            const auto isInput = lilv_port_is_a (plugin, port, inputClass.get());

            if (lilv_port_is_a (plugin, port, audioClass.get()))
            {
                (isInput ? audioInputs : audioOutputs).push_back (i);
            }
            else if (lilv_port_is_a (plugin, port, controlClass.get()))
            {
                controlValues[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port (instance, i, &controlValues[i]);

                if (hasDesignation (plugin, port, enabledDesignation.get()))
                    enabledPort = (int) i;
                else if (hasDesignation (plugin, port, latencyDesignation.get()))
                    latencyPort = (int) i;
            }
            else if (lilv_port_is_a (plugin, port, atomClass.get()))
            {
                // Every atom port of one direction shares the same buffer, and only the last one's
                // index is kept.
                if (isInput)
                    atomInPort = (int) i;
                else
                    atomOutPort = (int) i;

                lilv_instance_connect_port (instance, i, isInput ? eventsIn.sequence() : eventsOut.sequence());
            }
            else
            {
                return fail ("a port of a kind this host doesn't know: " + std::to_string (i));
            }
        }

        // Requires at least one audio input and exactly one output per input. For example, 2 in
        // and 1 out fails.
        if (audioInputs.empty() || audioInputs.size() != audioOutputs.size())
            return fail ("the plug-in needs as many audio outputs as inputs");

        // Two buffers per channel, each maxBlock long: even indices are inputs and odd indices
        // outputs. Stereo gives in L, out L, in R, out R.
        scratch.assign (audioInputs.size() * 2, std::vector<float> ((size_t) maxBlock));
        for (size_t c = 0; c < audioInputs.size(); ++c)
        {
            lilv_instance_connect_port (instance, audioInputs[c], scratch[2 * c].data());
            lilv_instance_connect_port (instance, audioOutputs[c], scratch[2 * c + 1].data());
        }

        // `activated` is set only here, so isReady is true only when every earlier step succeeded.
        lilv_instance_activate (instance);
        activated = true;
        return true;
    }

    // Reads the port's lv2:designation values, which are null when the port has none.
    bool hasDesignation (const LilvPlugin* plugin, const LilvPort* port, const LilvNode* designation) const
    {
        const Node predicate { lilv_new_uri (world, LV2_CORE__designation) };
        auto* values = lilv_port_get_value (plugin, port, predicate.get());
        const auto found = values != nullptr && lilv_nodes_contains (values, designation);
        lilv_nodes_free (values);
        return found;
    }

    // Rebuilds the input sequence from the start each block. Every message is stamped at frame 0
    // as an object with id 0. Subject, property and value keys are written only when non-empty.
    void writeEvents()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.mapFeature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsIn.storage.data()), atomBufferBytes);

        LV2_Atom_Forge_Frame sequenceFrame;
        // A unit of 0 gives events frame times, which is what lv2_atom_forge_frame_time writes.
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

        for (const auto& message : pending)
        {
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (message.type.c_str()));
            if (! message.subject.empty())
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__subject));
                lv2_atom_forge_urid (&forge, urids.map (message.subject.c_str()));
            }
            if (! message.property.empty())
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map (message.property.c_str()));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, message.value);
            }
            lv2_atom_forge_pop (&forge, &objectFrame);
        }

        // Closing the sequence frame writes its final size into the header.
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        pending.clear();

        // The output port gets the whole buffer to write into.
        auto* out = eventsOut.sequence();
        // The capacity left after the atom header, 65536 - 8 = 65528 bytes, typed Chunk so the
        // plug-in treats it as space to fill.
        out->atom.size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));
        out->atom.type = urids.map (LV2_ATOM__Chunk);
    }

    // Skips every event that is not a patch:Set object. A Set lacking a URID property or a Float
    // value is still recorded, with NaN, so callers can notice it.
    void readEvents()
    {
        reported.clear();
        const auto objectType = urids.map (LV2_ATOM__Object), setType = urids.map (LV2_PATCH__Set);
        const auto floatType = urids.map (LV2_ATOM__Float), uridType = urids.map (LV2_ATOM__URID);
        const auto propertyKey = urids.map (LV2_PATCH__property), valueKey = urids.map (LV2_PATCH__value);

        LV2_ATOM_SEQUENCE_FOREACH (eventsOut.sequence(), event)
        {
            if (event->body.type != objectType)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != setType)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            // The key list ends with 0, and keys that are absent leave their pointer null.
            lv2_atom_object_get (object, propertyKey, &property, valueKey, &value, 0);

            if (property == nullptr || property->type != uridType || value == nullptr || value->type != floatType)
            {
                reported.emplace_back ("(malformed patch:Set)", NAN);
                continue;
            }

            // An id this map never issued unmaps to nullptr and is reported as "(unmapped)".
            const auto* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            reported.emplace_back (uri != nullptr ? uri : "(unmapped)", reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
    }

    // Returns false so callers can write `return fail (...)`.
    bool fail (const std::string& message)
    {
        error = message;
        return false;
    }

};

// The result of load is not returned here; callers check isReady() and error().
Lv2Host::Lv2Host (const std::string& bundleDirectory, const std::string& pluginUri, double sampleRate, int maxBlockLength,
                  const Lv2IntegerOptions& integerOptions)
    : impl (std::make_unique<Impl>())
{
    impl->sampleRate = sampleRate;
    impl->maxBlock = maxBlockLength;
    impl->integerOptions = integerOptions;
    impl->load (bundleDirectory, pluginUri);
}

// Deactivates only an activated instance, and frees the instance before the world it was created
// from.
Lv2Host::~Lv2Host()
{
    if (impl->activated)
        lilv_instance_deactivate (impl->instance);
    if (impl->instance != nullptr)
        lilv_instance_free (impl->instance);

    if (impl->world != nullptr)
        lilv_world_free (impl->world);
}

bool Lv2Host::isReady() const { return impl->activated; }
const std::string& Lv2Host::error() const { return impl->error; }
int Lv2Host::numAudioChannels() const { return (int) impl->audioInputs.size(); }
bool Lv2Host::hasEnabledPort() const { return impl->enabledPort >= 0; }

// Writes the slot the port reads directly, so the value applies from the next run. It does nothing
// without an enabled port.
void Lv2Host::setEnabled (float value)
{
    if (impl->enabledPort >= 0)
        impl->controlValues[(size_t) impl->enabledPort] = value;
}

// Queues a patch:Set without a subject.
void Lv2Host::setParameter (const std::string& parameterUri, float value)
{
    impl->pending.push_back ({ LV2_PATCH__Set, {}, parameterUri, value });
}

// Channels beyond the plug-in's count are left untouched. Plug-in inputs without a caller channel
// keep whatever their scratch buffer last held. numSamples must not exceed maxBlock, the scratch
// length.
void Lv2Host::run (std::vector<float*> channels, int numSamples)
{
    const auto numChannels = std::min (channels.size(), impl->audioInputs.size());

    for (size_t c = 0; c < numChannels; ++c)
        std::memcpy (impl->scratch[2 * c].data(), channels[c], sizeof (float) * (size_t) numSamples);

    // Messages are written before the run and replies read after it, so both belong to this block.
    impl->writeEvents();
    lilv_instance_run (impl->instance, (uint32_t) numSamples);
    impl->readEvents();

    for (size_t c = 0; c < numChannels; ++c)
        std::memcpy (channels[c], impl->scratch[2 * c + 1].data(), sizeof (float) * (size_t) numSamples);
}

// With an empty subject the object carries only its type.
void Lv2Host::requestParameters()
{
    sendObject (LV2_PATCH__Get);
}

void Lv2Host::sendObject (const std::string& typeUri, const std::string& subjectUri)
{
    impl->pending.push_back ({ typeUri, subjectUri, {}, 0.0f });
}

// One zeroed buffer per plug-in input, processed and then discarded.
void Lv2Host::runSilence (int numSamples)
{
    std::vector<std::vector<float>> silence (impl->audioInputs.size(), std::vector<float> ((size_t) numSamples));
    std::vector<float*> channels;
    for (auto& channel : silence)
        channels.push_back (channel.data());
    run (channels, numSamples);
}

const std::vector<std::pair<std::string, float>>& Lv2Host::reportedParameters() const
{
    return impl->reported;
}

// Returns an empty list when the plug-in has no state interface or no save function. The store
// callback receives the Impl and result vector through the void handle. It unmaps key and type to
// URIs and copies the bytes, so the result does not depend on this instance's id numbers.
std::vector<Lv2Host::StateProperty> Lv2Host::saveState()
{
    std::vector<StateProperty> properties;
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (impl->instance, LV2_STATE__interface));
    if (state == nullptr || state->save == nullptr)
        return properties;

    struct Context
    {
        Impl& impl;
        std::vector<StateProperty>& properties;
    } context { *impl, properties };

    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        auto& c = *static_cast<Context*> (handle);
        const auto* bytes = static_cast<const char*> (value);
        c.properties.push_back ({ c.impl.urids.unmap (key), c.impl.urids.unmap (type), { bytes, bytes + size }, flags });
        return LV2_STATE_SUCCESS;
    };

    state->save (lilv_instance_get_handle (impl->instance), store, &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    return properties;
}

// The retrieve callback maps each stored key through this host's map and returns the first
// property whose id matches, or nullptr. Its pointer points into `properties`, so they must
// outlive this call. The result is true only on LV2_STATE_SUCCESS.
bool Lv2Host::restoreState (const std::vector<StateProperty>& properties)
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (impl->instance, LV2_STATE__interface));
    if (state == nullptr || state->restore == nullptr)
        return false;

    struct Context
    {
        Impl& impl;
        const std::vector<StateProperty>& properties;
    } context { *impl, properties };

    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        auto& c = *static_cast<Context*> (handle);
        for (const auto& property : c.properties)
        {
            // Mapping a key this host has not seen yet adds it to the map, giving it an id no
            // query can match.
            if (c.impl.urids.map (property.key.c_str()) != key)
                continue;

            *size = property.value.size();
            *type = c.impl.urids.map (property.type.c_str());
            *flags = property.flags;
            return property.value.data();
        }
        return nullptr;
    };

    return state->restore (lilv_instance_get_handle (impl->instance), retrieve, &context, 0, nullptr) == LV2_STATE_SUCCESS;
}

// Reads the slot the latency output port wrote during the last run, truncated to int.
int Lv2Host::reportedLatency() const
{
    return impl->latencyPort >= 0 ? (int) impl->controlValues[(size_t) impl->latencyPort] : -1;
}

// Takes the frame count from the first channel, and returns false if there are no channels or the
// file cannot be opened.
bool writeFloatWavFile (const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate)
{
    std::ofstream out (path, std::ios::binary);
    if (! out || channels.empty())
        return false;

    const auto numChannels = (uint16_t) channels.size();
    const auto numFrames = (uint32_t) channels[0].size();
    // For 2 channels of 48000 frames: 48000 × 2 × 4 = 384000 bytes.
    const auto dataBytes = numFrames * numChannels * 4u;

    const auto u32 = [&] (uint32_t v) { out.write (reinterpret_cast<const char*> (&v), 4); };
    const auto u16 = [&] (uint16_t v) { out.write (reinterpret_cast<const char*> (&v), 2); };

    out.write ("RIFF", 4);
    // 36 is the header after this field, so that example gives 384036.
    u32 (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    u32 (16);
    u16 (3); // IEEE float
    u16 (numChannels);
    u32 ((uint32_t) sampleRate);
    // Byte rate and block align: 48000 × 2 × 4 = 384000 and 2 × 4 = 8.
    u32 ((uint32_t) sampleRate * numChannels * 4u);
    u16 ((uint16_t) (numChannels * 4));
    u16 (32);
    out.write ("data", 4);
    u32 (dataBytes);

    // Writes frame by frame, one sample of each channel in turn.
    for (uint32_t i = 0; i < numFrames; ++i)
        for (const auto& channel : channels)
            out.write (reinterpret_cast<const char*> (&channel[i]), 4);

    // False if any write failed.
    return (bool) out;
}
