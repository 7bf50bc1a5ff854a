-- Saves and reopens a session holding the plug-in, reading every parameter through Ardour.
--
-- KORVANE_STATE_STEP=save:   load the prepared session, insert the plug-in on the track, set
--                            KORVANE_PARAMS, report every value ("saved"), save the session.
-- KORVANE_STATE_STEP=reopen: load the session, find the plug-in it holds, report every value
--                            ("reopened"); then export the session range if KORVANE_EXPORT_DIR is
--                            set, and save the session again if KORVANE_SAVE_AGAIN is set.

dofile(os.getenv("KORVANE_LUA_DIR") .. "/session_common.lua")

local dir = env("KORVANE_SESSION_DIR")
local name = env("KORVANE_SESSION_NAME")
local plugin_name = env("KORVANE_PLUGIN_NAME")
local step = env("KORVANE_STATE_STEP")
local params = os.getenv("KORVANE_PARAMS") or ""
local export_dir = os.getenv("KORVANE_EXPORT_DIR") or ""
local save_again = (os.getenv("KORVANE_SAVE_AGAIN") or "") ~= ""

if not (dir and name and plugin_name and step) then
    return
end

local session = open_session(dir, name)
if session == nil then
    return
end

local function save()
    -- save_state returns 0 on success.
    if session:save_state("", false, false, false, false, false) ~= 0 then
        fail("could not save the session")
        return false
    end
    return true
end

local function insert_and_save(route)
    local proc = insert_plugin(session, route, plugin_name)
    if proc == nil then
        return
    end

    local controls, names = plugin_controls(proc:to_insert():plugin(0))
    if set_params(proc, controls, params) == nil then
        return
    end
    if not report_all(proc, controls, names, "saved") then
        return
    end
    return save() and remove_plugin(route, proc)
end

local function reopen(route)
    local proc = route:nth_plugin(0)
    if proc:isnil() then
        return fail("the reopened session holds no plug-in on the track")
    end
    local plugin = proc:to_insert():plugin(0)
    if plugin:name() ~= plugin_name then
        return fail("the track's plug-in is \"" .. plugin:name() .. "\", not \"" .. plugin_name .. "\"")
    end
    if not proc:active() then
        return fail("Ardour reopened the plug-in but did not activate it")
    end

    local controls, names = plugin_controls(plugin)
    if not report_all(proc, controls, names, "reopened") then
        return
    end

    if export_dir ~= "" then
        ARDOUR.LuaAPI.wait_for_process_callback(8, 2000)
        print("KORVANE-LATENCY " .. tostring(proc:signal_latency()) .. " " .. tostring(route:signal_latency()))
        local problem = export_range(session, export_dir, env("KORVANE_EXPORT_PRESET"), 0,
                                     tonumber(env("KORVANE_LENGTH")))
        if problem then
            return fail(problem)
        end
    end

    if save_again and not save() then
        return
    end

    return remove_plugin(route, proc)
end

local done = false
local route = session:route_by_name("Input")
if route:isnil() then
    fail("the session has no track named Input")
elseif step == "save" then
    done = insert_and_save(route)
elseif step == "reopen" then
    done = reopen(route)
else
    fail("unknown step " .. step)
end

-- The plug-in is off the track; its last references died with the functions above and are
-- collected here, so the mark also vouches for its destruction. Nothing of the plug-in runs
-- after the mark.
collectgarbage()
if done then
    print("KORVANE-OK")
end
-- End without closing the session, which would destroy an export handle and which Ardour 7.3
-- now and then aborts in (see create_session.lua).
io.stdout:flush()
os.exit(0)
