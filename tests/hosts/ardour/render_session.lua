-- Second pass: load the prepared session, insert the plug-in on the track, set
-- and read back its parameters, and export the session range to a WAV file.
-- Results go to stdout as KORVANE-* lines for the driver to parse.

dofile(os.getenv("KORVANE_LUA_DIR") .. "/session_common.lua")

local dir = env("KORVANE_SESSION_DIR")
local name = env("KORVANE_SESSION_NAME")
local plugin_name = env("KORVANE_PLUGIN_NAME")
local export_dir = env("KORVANE_EXPORT_DIR")
local preset = env("KORVANE_EXPORT_PRESET")
local length = tonumber(env("KORVANE_LENGTH"))
local params = os.getenv("KORVANE_PARAMS") or ""

if not (dir and name and plugin_name and export_dir and preset and length) then
    return
end

local session = open_session(dir, name)
if session == nil then
    return
end

local function run()
    local route = session:route_by_name("Input")
    if route:isnil() then
        return fail("the session has no track named Input")
    end

    local proc = insert_plugin(session, route, plugin_name)
    if proc == nil then
        return
    end

    local plugin = proc:to_insert():plugin(0)
    print("KORVANE-PLUGIN " .. plugin:name() .. " | " .. plugin:maker())

    local controls = plugin_controls(plugin)
    local requested = set_params(proc, controls, params)
    if requested == nil then
        return
    end

    local function report(stage)
        for _, r in ipairs(requested) do
            local v = read_param(proc, r[2])
            if v == nil then
                return false
            end
            print(string.format("KORVANE-PARAM %s %.9g %.9g %s", stage, r[3], v, r[1]))
        end
        return true
    end
    if not report("before") then
        return fail("could not read back the parameters")
    end

    -- Let the engine pick up the new connections and processor before exporting.
    ARDOUR.LuaAPI.wait_for_process_callback(8, 2000)
    print("KORVANE-LATENCY " .. tostring(proc:signal_latency()) .. " " .. tostring(route:signal_latency()))

    local problem = export_range(session, export_dir, preset, 0, length)
    if problem then
        return fail(problem)
    end

    if not report("after") then
        return fail("could not read back the parameters")
    end

    if not remove_plugin(route, proc) then
        return
    end
    proc = nil
    plugin = nil
    collectgarbage()
    print("KORVANE-OK")
end

run()
io.stdout:flush()
-- Closing the session would destroy the export handle (see session_common.lua).
os.exit(0)
