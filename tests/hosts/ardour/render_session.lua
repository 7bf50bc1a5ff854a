-- Second pass: load the prepared session, insert the plug-in on the track, set
-- and read back its parameters, and export the session range to a WAV file.
-- Results go to stdout as KORVANE-* lines for the driver to parse.

local function env(name)
    local v = os.getenv(name)
    if v == nil or v == "" then
        print("KORVANE-ERROR missing environment variable " .. name)
    end
    return v
end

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

if AudioEngine:set_backend("None (Dummy)", "", "") == nil then
    print("KORVANE-ERROR the \"None (Dummy)\" backend is not available")
    return
end

local session = load_session(dir, name)
if session == nil then
    print("KORVANE-ERROR could not load the session " .. dir .. "/" .. name)
    return
end

local function fail(message)
    print("KORVANE-ERROR " .. message)
end

-- Ardour 7.3 corrupts its heap when a SimpleExport handle that has run an export is
-- destroyed (seen as an abort in ~ExportProfileManager, with any plug-in or none). The
-- handle is therefore kept for the life of the process, which ends with os.exit below.
exporter = nil

local function export_range(first, last)
    exporter = session:simple_export()
    local export = exporter
    export:set_name("render")
    export:set_folder(export_dir)
    export:set_range(first, last)
    if not export:set_preset(preset) then
        return "export preset " .. preset .. " not found"
    end
    if not export:check_outputs() then
        return "the session has no outputs to export"
    end
    if not export:run_export() then
        return "export failed"
    end
    return nil
end

local function run()
    local route = session:route_by_name("Input")
    if route:isnil() then
        return fail("the session has no track named Input")
    end

    local proc = ARDOUR.LuaAPI.new_plugin(session, plugin_name, ARDOUR.PluginType.VST3, "")
    if proc:isnil() then
        return fail("VST3 plug-in \"" .. plugin_name .. "\" not found (was the scanner run on the bundle?)")
    end
    if route:add_processor_by_index(proc, 0, nil, true) ~= 0 then
        return fail("could not insert the plug-in on the track")
    end
    if not proc:active() then
        return fail("Ardour inserted the plug-in but did not activate it")
    end

    -- Ardour auto-connects new tracks to the master bus from a background thread, so
    -- the first pass may have saved the session before it did: connect explicitly.
    local master = session:master_out()
    for i = 0, route:n_outputs():n_audio() - 1 do
        local out = route:output():audio(i)
        local dest = master:input():audio(i % master:n_inputs():n_audio()):name()
        if not out:connected_to(dest) and out:connect(dest) ~= 0 then
            return fail("could not connect the track to the master bus")
        end
    end

    -- A mono track feeds a stereo master; without the panner the signal is copied
    -- to both sides at unity instead of being attenuated by the pan law.
    if route:n_inputs():n_audio() == 1 then
        route:panner_shell():set_bypassed(true)
    end

    local plugin = proc:to_insert():plugin(0)
    print("KORVANE-PLUGIN " .. plugin:name() .. " | " .. plugin:maker())

    -- Control-input index and range of each parameter, by the name the plug-in gives it.
    -- For VST3, Ardour's range is the parameter's "plain" range: 0..1 unless the
    -- plug-in declares a step count.
    local controls = {}
    local which = 0
    for i = 0, plugin:parameter_count() - 1 do
        if plugin:parameter_is_input(i) and plugin:parameter_is_control(i) then
            local _, refs = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
            controls[plugin:parameter_label(i)] = { index = which, lower = refs[2].lower, upper = refs[2].upper }
            which = which + 1
        end
    end

    local requested = {}
    for line in string.gmatch(params, "[^\n]+") do
        local pname, value = string.match(line, "^(.*)=([^=]*)$")
        value = tonumber(value)
        if pname == nil or value == nil then
            return fail("malformed parameter assignment: " .. line)
        end
        local control = controls[pname]
        if control == nil then
            return fail("the plug-in has no parameter named \"" .. pname .. "\"")
        end
        if value < control.lower or value > control.upper then
            return fail(string.format("%s=%g is outside the parameter's range %g..%g",
                                      pname, value, control.lower, control.upper))
        end
        local index = control.index
        if not ARDOUR.LuaAPI.set_processor_param(proc, index, value) then
            return fail("could not set parameter \"" .. pname .. "\"")
        end
        requested[#requested + 1] = { pname, index, value }
    end

    -- Ardour 7.3 answers from its own copy of the value, converted to the plain value by
    -- the plug-in's edit controller (so a toggle set to 0.7 reads back 1).
    local function report(stage)
        for _, r in ipairs(requested) do
            -- Reference arguments come back as a table: refs[3] is the "ok" flag.
            local v, refs = ARDOUR.LuaAPI.get_processor_param(proc, r[2], false)
            if not refs[3] then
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

    local problem = export_range(0, length)
    if problem then
        return fail(problem)
    end

    if not report("after") then
        return fail("could not read back the parameters")
    end

    -- Tear the plug-in instance down while the session lives, so a crash on
    -- destruction still shows up.
    if route:remove_processor(proc, nil, true) ~= 0 then
        return fail("could not remove the plug-in")
    end
    proc = nil
    plugin = nil
    collectgarbage()
    print("KORVANE-OK")
end

run()
io.stdout:flush()
-- Closing the session would destroy the export handle (see above).
os.exit(0)
