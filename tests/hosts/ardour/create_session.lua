-- First pass: an empty session with one audio track. The driver then adds the
-- input file as a region (Ardour's Lua has no headless import) before rendering.

dofile(os.getenv("KORVANE_LUA_DIR") .. "/session_common.lua")

local dir = env("KORVANE_SESSION_DIR")
local name = env("KORVANE_SESSION_NAME")
local rate = tonumber(env("KORVANE_SAMPLE_RATE"))
local channels = tonumber(env("KORVANE_CHANNELS"))

if not (dir and name and rate and channels) then
    return
end

if not start_dummy_backend() then
    return
end

local session = create_session(dir, name, rate)
if session == nil then
    print("KORVANE-ERROR could not create the session in " .. dir)
    return
end

local tracks = session:new_audio_track(channels, 2, nil, 1, "Input",
                                       ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
if tracks:size() ~= 1 then
    print("KORVANE-ERROR could not add the audio track")
    close_session()
    return
end

session:save_state("", false, false, false, false, false)
print("KORVANE-OK")
io.stdout:flush()
-- Ardour 7.3 now and then aborts while tearing this fresh session down (malloc reports a
-- corrupted heap; no plug-in is loaded yet). The session file is saved: skip the teardown.
os.exit(0)
