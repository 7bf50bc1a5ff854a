-- Helpers shared by the session scripts; loaded with dofile from KORVANE_LUA_DIR.
-- Results go to stdout as KORVANE-* lines for the driver to parse.

function fail(message)
    print("KORVANE-ERROR " .. message)
end

function env(name)
    local v = os.getenv(name)
    if v == nil or v == "" then
        fail("missing environment variable " .. name)
    end
    return v
end

function start_dummy_backend()
    if AudioEngine:set_backend("None (Dummy)", "", "") == nil then
        fail("the \"None (Dummy)\" backend is not available")
        return false
    end
    return true
end

-- Starts the dummy backend and loads the session; nil after a failure.
function open_session(dir, name)
    if not start_dummy_backend() then
        return nil
    end
    local session = load_session(dir, name)
    if session == nil then
        fail("could not load the session " .. dir .. "/" .. name)
    end
    return session
end

-- Ardour auto-connects new tracks to the master bus from a background thread, so a
-- session saved straight after creating the track may lack the connection: connect
-- explicitly. Returns an error text or nil.
function connect_to_master(session, route)
    local master = session:master_out()
    for i = 0, route:n_outputs():n_audio() - 1 do
        local out = route:output():audio(i)
        local dest = master:input():audio(i % master:n_inputs():n_audio()):name()
        if not out:connected_to(dest) and out:connect(dest) ~= 0 then
            return "could not connect the track to the master bus"
        end
    end
    -- A mono track feeds a stereo master; without the panner the signal is copied
    -- to both sides at unity instead of being attenuated by the pan law.
    if route:n_inputs():n_audio() == 1 then
        route:panner_shell():set_bypassed(true)
    end
    return nil
end

-- Inserts the VST3 plug-in first on the track, active and connected to the master bus;
-- the processor, or nil after a failure.
function insert_plugin(session, route, plugin_name)
    local proc = ARDOUR.LuaAPI.new_plugin(session, plugin_name, ARDOUR.PluginType.VST3, "")
    if proc:isnil() then
        fail("VST3 plug-in \"" .. plugin_name .. "\" not found (was the scanner run on the bundle?)")
        return nil
    end
    if route:add_processor_by_index(proc, 0, nil, true) ~= 0 then
        fail("could not insert the plug-in on the track")
        return nil
    end
    if not proc:active() then
        fail("Ardour inserted the plug-in but did not activate it")
        return nil
    end
    local problem = connect_to_master(session, route)
    if problem then
        fail(problem)
        return nil
    end
    return proc
end

-- Takes the plug-in off the track; false after a failure. Done while the session lives,
-- then the caller's references dropped and collected, so a crash on destruction shows up
-- even in a process that ends with os.exit.
function remove_plugin(route, proc)
    if route:remove_processor(proc, nil, true) ~= 0 then
        fail("could not remove the plug-in")
        return false
    end
    return true
end

-- Control-input index and range of each parameter, by the name the plug-in gives it,
-- and the names in the plug-in's order. For VST3, Ardour's range is the parameter's
-- "plain" range: 0..1 unless the plug-in declares a step count.
function plugin_controls(plugin)
    local controls, names = {}, {}
    local which = 0
    for i = 0, plugin:parameter_count() - 1 do
        if plugin:parameter_is_input(i) and plugin:parameter_is_control(i) then
            local _, refs = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
            local label = plugin:parameter_label(i)
            controls[label] = { index = which, lower = refs[2].lower, upper = refs[2].upper }
            names[#names + 1] = label
            which = which + 1
        end
    end
    return controls, names
end

-- Sets "NAME=VALUE" lines of text; returns { {name, index, value}, ... } or nil after a failure.
function set_params(proc, controls, text)
    local requested = {}
    for line in string.gmatch(text, "[^\n]+") do
        local pname, value = string.match(line, "^(.*)=([^=]*)$")
        value = tonumber(value)
        if pname == nil or value == nil then
            fail("malformed parameter assignment: " .. line)
            return nil
        end
        local control = controls[pname]
        if control == nil then
            fail("the plug-in has no parameter named \"" .. pname .. "\"")
            return nil
        end
        if value < control.lower or value > control.upper then
            fail(string.format("%s=%g is outside the parameter's range %g..%g",
                               pname, value, control.lower, control.upper))
            return nil
        end
        if not ARDOUR.LuaAPI.set_processor_param(proc, control.index, value) then
            fail("could not set parameter \"" .. pname .. "\"")
            return nil
        end
        requested[#requested + 1] = { pname, control.index, value }
    end
    return requested
end

-- The value Ardour holds for a control (Ardour 7.3 keeps its own copy, converted to the
-- plain value by the plug-in's edit controller), or nil.
function read_param(proc, index)
    -- Reference arguments come back as a table: refs[3] is the "ok" flag.
    local v, refs = ARDOUR.LuaAPI.get_processor_param(proc, index, false)
    if not refs[3] then
        return nil
    end
    return v
end

-- Prints every control's value, exactly (hex float), as "KORVANE-VALUE stage value name".
function report_all(proc, controls, names, stage)
    for _, pname in ipairs(names) do
        local v = read_param(proc, controls[pname].index)
        if v == nil then
            fail("could not read back \"" .. pname .. "\"")
            return false
        end
        print(string.format("KORVANE-VALUE %s %a %s", stage, v, pname))
    end
    return true
end

-- Ardour 7.3 corrupts its heap when a SimpleExport handle that has run an export is
-- destroyed (seen as an abort in ~ExportProfileManager, with any plug-in or none). The
-- handle is therefore kept for the life of the process, which must end with os.exit.
exporter = nil

-- Exports samples first..last of the session with the given export preset; an error text or nil.
-- On a busy machine Ardour 7.3 now and then also damages its heap while finishing an export: a
-- free fails in ExportHandler::finish_timespan on its process thread or in ExportStatus::finish
-- on the waiting one, with no plug-in in the session at all.
function export_range(session, folder, preset, first, last)
    exporter = session:simple_export()
    local export = exporter
    export:set_name("render")
    export:set_folder(folder)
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
