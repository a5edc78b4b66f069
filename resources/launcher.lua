-- launcher.lua: the default layout and start-up choices of the Kavex micro-client.
--
-- The program runs this script once at start-up, before any window is shown.
-- Everything it does goes through the global `_launcher` object: it reads the
-- command line and the program's own file name, lays out the launcher window
-- (frame window 0), the main window's title bar and menu bar, and the boss
-- key, plug-in and copying windows (frame windows 2, 4, 5 and 6), and decides
-- how the game starts.
--
-- An operator re-brands a build by editing the settings block below; the
-- pictures named further down are the program's embedded skin.

--------------------------------------------------------------------------------
-- Operator settings. Every address of the operator's site lives here, so that
-- a build for another site changes this block only. An empty string switches
-- the use of that address off.
--------------------------------------------------------------------------------

local SITE = "http://127.0.0.1:8765/"

local settings = {
    -- Download page; it ends in a query key and its equals sign because the
    -- channel taken from the program's file name is appended to it.
    downloadURL      = SITE .. "download.html?channel=",
    entryURL         = SITE .. "login.html",      -- the login page
    logoutURL        = SITE .. "logout.html",     -- shown after logging out
    serverListURL    = SITE .. "servers.html",    -- server list; also the exit page
    serverList2URL   = "",                        -- a second server list, unused here
    gameURL1         = "",                        -- pages that mean "the game starts":
    gameURL2         = SITE .. "game.html",       --   handed to setQuietURLs
    webSiteURL       = SITE,                      -- official web site
    forumURL         = SITE .. "forum.html",
    payURL           = SITE .. "pay.html",
    helpURL          = SITE .. "help.html",
    pluginURL        = SITE .. "files/kavex-plugin-setup",  -- browser plug-in installer
    clientURL        = SITE .. "files/kavex",               -- the newest micro-client
    clientDigestURL  = SITE .. "files/kavex.md5",           -- and its digest text
    title            = "Kavex 演示游戏",           -- window title and shortcut name
    appName          = "KavexDemo",               -- names the data folder and files
    -- The server information (player name, server list, IM page) asked for
    -- once the game shows. "{sid}" in the address is replaced by the value of
    -- the game page's "sid" query key; empty: the menu bar shows none of it.
    infoServerURL    = "",
    infoIdKey        = "sid",                     -- the game page's server id key
    infoStatusKey    = "status",                  -- the answer's status member
    infoSuccessValue = "ok",                      -- and its value for a valid login
    -- The size of the IM window the menu bar's IM item opens (under the
    -- item); 0: the program's own placement rules alone.
    imWidth          = 0,
    imHeight         = 0,
}

-- A config.lua next to the program runs just before this script; a global
-- table `operatorSettings` it leaves behind replaces the entries it names,
-- so that one site's addresses need no change to this file.
if type(rawget(_G, "operatorSettings")) == "table" then
    for key, value in pairs(operatorSettings) do
        if settings[key] ~= nil and type(value) == type(settings[key]) then
            settings[key] = value
        end
    end
end

--------------------------------------------------------------------------------
-- Constants shared with the program.
--------------------------------------------------------------------------------

-- Host messages a button can send (see sendMsg).
local MSG_CS          = 1124   -- change server
local MSG_LOGOFF      = 1125
local MSG_SETBOSS     = 1126   -- apply the boss key settings
local MSG_CONFIRM     = 1127
local MSG_CLOSEFRM    = 1128
local MSG_SETUPPLUGIN = 1129   -- start installing the browser plug-in

-- Frame window ids.
local LAUNCHER_WIN = 0
local SERVER_WIN   = 1
local BOSS_WIN     = 2
local PLUGIN_WIN   = 4
local PLUGIN2_WIN  = 5
local COPYING_WIN  = 6

-- Cursors of user buttons.
local CURSOR_ARROW = 0
local CURSOR_HAND  = 1

-- The launcher window and the login page inside it.
local LAUNCHER_W, LAUNCHER_H = 1200, 780
local LOGIN_X, LOGIN_Y, LOGIN_W, LOGIN_H = 446, 284, 680, 370

-- Web window type of the login page.
local PAGE_TYPE_LOGIN = 2

local L = _launcher

--------------------------------------------------------------------------------
-- Helpers.
--------------------------------------------------------------------------------

-- Removes every occurrence of `word` from `text`, matching its letters without
-- regard to case while leaving the letter case of the rest of the text alone.
local function removeWord(text, word)
    local pattern = word:gsub("%a", function(c)
        return "[" .. c:lower() .. c:upper() .. "]"
    end):gsub("([%^%$%(%)%%%.%-%+%*%?])", "%%%1")
    return (text:gsub(pattern, ""))
end

-- Whether the lower-cased `text` contains `word` (a plain search).
local function hasWord(text, word)
    return text:lower():find(word, 1, true) ~= nil
end

-- Spaces and tabs trimmed at both ends.
local function trim(text)
    return (text:gsub("^%s+", ""):gsub("%s+$", ""))
end

-- Text made safe to append to a URL's query: everything but the unreserved
-- characters is percent-encoded, so a file name cannot add parameters.
local function urlEncode(text)
    return (text:gsub("[^%w%-%._~]", function(c)
        return string.format("%%%02X", c:byte())
    end))
end

-- The top-left corner that centres a w x h window on the primary screen.
local function centred(w, h)
    local sw, sh = L.screenWidth or 0, L.screenHeight or 0
    return math.max(0, math.floor((sw - w) / 2)), math.max(0, math.floor((sh - h) / 2))
end

--------------------------------------------------------------------------------
-- 1. Names.
--------------------------------------------------------------------------------

L.title = settings.title
L.appName = settings.appName
L.useCurrentPath = false

--------------------------------------------------------------------------------
-- 2. Command line. The program starts copies of itself with these switches:
--    "/copy <path>" (self-upgrade hand-over), "/delete <path>" (removing the
--    old copy), "/regserver" (after the plug-in setup), "/noshortcut", and
--    "/uninstall" (the uninstall entry and the start menu's "Uninstall").
--    A path with a blank arrives in double quotes; copyTo and deleteFile take
--    it quoted or not.
--------------------------------------------------------------------------------

local cmd = L.cmd or ""

if hasWord(cmd, "/uninstall") then
    -- The program removes itself during start-up and leaves; it shows no
    -- window and makes no shortcut on the way out.
    L:uninstallApp()
    return
end

if not hasWord(cmd, "/noshortcut") then
    L:createShortcut(settings.title)
else
    cmd = removeWord(cmd, "/noshortcut")
    -- Copies started later (upgrades, copy-over) must not make one either.
    L.passArgs = "/noshortcut"
end

if hasWord(cmd, "/regserver") then
    -- Only registering: start-up takes its short way out.
    L:abort()
    return
end

if hasWord(cmd, "/copy") then
    L:copyTo(removeWord(cmd, "/copy "))
    cmd = ""
end

if hasWord(cmd, "/delete") then
    L:deleteFile(removeWord(cmd, "/delete "))
    cmd = ""
end

--------------------------------------------------------------------------------
-- 3-5. The main window: frame, title bar, caption buttons and menu bar.
--------------------------------------------------------------------------------

L.resizable = true
L.maximAtStart = true
L.borderWidth = 2
L.borderColor = 0x806142
L:setMinSize(970, 700)
-- Menu row 24 pixels below the top, left items from x 150, 97 pixels kept
-- free at the right for the caption buttons, 2 pixels between items.
L:setCustomMenuBarMargins(24, 150, 97, 2)
L:setCustomTitleBarIcon("logo.png")
L:setCustomTitleBarBackground("bg_top_l.png", "bg_top_m.png", "bg_top_r.png")

-- Caption buttons, right to left by order. Maximise and restore share order 2:
-- only one of them shows at a time.
L:addCustomTrayButton(4, "tray01.png", "tray02.png", "tray03.png")
L:addCustomMinButton(3, "mini01.png", "mini02.png", "mini03.png")
L:addCustomMaxButton(2, "max01.png", "max02.png", "max03.png")
L:addCustomRestoreButton(2, "restore01.png", "restore02.png", "restore03.png")
L:addCustomCloseButton(1, "gameclose01.png", "gameclose02.png", "gameclose03.png")

-- Left of the menu bar: greeting, the player's name and the server drop-down.
-- The last two stay hidden until the server information names them.
L:addCustomURLMenu(false, 1, 0, "", "user.png", "user.png", "user.png", "欢迎登录!", 3, "blur.png")
L:addCustomUserMenu(false, 2, "", "", "", "", "user_name", "logout_url", 2, "blur.png")
L:addCustomDropDownMenu(false, 3, "drop01.png", "drop02.png", "drop03.png",
                        "server_name", "server_name", "server_url")

-- Right of the menu bar, drawn right to left in the order added.
L:addCustomIMMenu(true, 7, "button_im_up.png", "button_im_hover.png", "button_im_up.png",
                  "VIP专线", "gsurl", "", 2, "blur.png")
L:addCustomRefreshMenu(true, 6, "button_refresh_up.png", "button_refresh_hover.png",
                       "button_refresh_up.png", "刷新", 2, "blur.png")
L:addCustomURLMenu(true, 3, 0, settings.webSiteURL, "button_web_up.png", "button_web_hover.png",
                   "button_web_up.png", "官网", 2, "blur.png")
L:addCustomURLMenu(true, 2, 0, settings.forumURL, "button_bbs_up.png", "button_bbs_hover.png",
                   "button_bbs_up.png", "论坛", 2, "blur.png")
L:addCustomBossMenu(true, 1, "BUTTON_BOSS_UP.png", "BUTTON_BOSS_hover.png", "BUTTON_BOSS_UP.png",
                    "老板键", 2, "blur.png")

--------------------------------------------------------------------------------
-- 6-7. The launcher window, centred on the screen.
--------------------------------------------------------------------------------

do
    local x = math.floor((L.screenWidth or 0) / 2) - LAUNCHER_W / 2
    local y = math.floor((L.screenHeight or 0) / 2) - LAUNCHER_H / 2
    L:resize(x, y, LAUNCHER_W, LAUNCHER_H, LAUNCHER_WIN)
end
L:setBackground("bg.png", LAUNCHER_WIN)
L:addCloseButton(1146, 148, 56, 45, "close1.png", "close2.png", "close3.png", LAUNCHER_WIN)
L:addMinimizeButton(1106, 132, 40, 38, "min1.png", "min2.png", "min3.png", LAUNCHER_WIN)

-- A button of the launcher window that runs `action` when clicked.
local function launcherButton(x, y, w, h, up, hover, down, action)
    local button = L:addUserButton(x, y, w, h, up, hover, down, CURSOR_HAND, LAUNCHER_WIN)
    if button then
        button.onClick = action
    end
end

launcherButton(978, 692, 76, 29, "clear1.png", "clear2.png", "clear1.png",
               function() L:cleanCache() end)
launcherButton(632, 222, 110, 35, "web1.png", "web2.png", "web3.png",
               function() L:browse(settings.webSiteURL) end)
launcherButton(752, 222, 110, 35, "charge1.png", "charge2.png", "charge3.png",
               function() L:browse(settings.payURL) end)
launcherButton(872, 222, 110, 35, "bbs1.png", "bbs2.png", "bbs3.png",
               function() L:browse(settings.forumURL) end)
launcherButton(992, 222, 110, 35, "faq1.png", "faq2.png", "faq3.png",
               function() L:browse(settings.helpURL) end)

--------------------------------------------------------------------------------
-- The server list, opened under the menu bar's server drop-down: the current
-- server's name (label 0), the servers the information server lists (drop-down
-- list 0, filled by the program) and a button that changes to the chosen one.
--------------------------------------------------------------------------------

do
    local x, y = centred(260, 150)
    L:newFrameWin(SERVER_WIN, "选择服务器", x, y, 260, 150, 2)
    L:setBackground("servers_bg.png", SERVER_WIN)
    L:addLabel(0, 100, 34, 144, 22, "", "黑体", 0xFFF064, 14, 0, SERVER_WIN)
    L:addComboBox(0, 16, 64, 228, 200, "黑体", 0xFFF064, 14, 0xFFFF00, SERVER_WIN)
    local enter = L:addUserButton(174, 110, 70, 26, "servers_ok1.png", "servers_ok2.png",
                                  "servers_ok1.png", CURSOR_ARROW, SERVER_WIN)
    if enter then
        -- Frame 1, drop-down list 0: the program goes to the selected server.
        enter.onClick = function() L:sendMsg(MSG_CS, SERVER_WIN, 0) end
    end
    L:addCloseButton(238, 3, 19, 19, "servers_close1.png", "servers_close2.png", "servers_close1.png",
                     SERVER_WIN)
end

--------------------------------------------------------------------------------
-- 8. Boss key settings: a hot-key box, an "enabled" check box and OK.
--------------------------------------------------------------------------------

do
    local x, y = centred(349, 164)
    L:newFrameWin(BOSS_WIN, "老板键", x, y, 349, 164, 2)
    L:setBackground("setboss_bg.png", BOSS_WIN)
    local ok = L:addUserButton(244, 54, 70, 26, "set_ok1.png", "set_ok2.png", "set_ok1.png",
                               CURSOR_ARROW, BOSS_WIN)
    if ok then
        -- Frame 2, control id 0: the check box and hot-key box below.
        ok.onClick = function() L:sendMsg(MSG_SETBOSS, BOSS_WIN, 0) end
    end
    L:addCloseButton(330, 3, 19, 19, "set_close1.png", "set_close2.png", "set_close1.png", BOSS_WIN)
    L:addCheckBox(0, 136, 102, 15, 15, BOSS_WIN)
    L:addHotkeyBox(0, 134, 54, 100, 26, "黑体", 0xFFF064, 12, 0xFFFF00, BOSS_WIN)
end

--------------------------------------------------------------------------------
-- 9-10. Browser plug-in: the question, then the wait while it installs.
--------------------------------------------------------------------------------

do
    local x, y = centred(554, 275)
    L:newFrameWin(PLUGIN_WIN, settings.title, x, y, 554, 275, 0)
    L:setBackground("plugin1_bg.png", PLUGIN_WIN)
    local install = L:addUserButton(290, 172, 128, 31, "plugin1_ok1.png", "plugin1_ok2.png",
                                    "plugin1_ok3.png", CURSOR_ARROW, PLUGIN_WIN)
    if install then
        install.onClick = function() L:sendMsg(MSG_SETUPPLUGIN, PLUGIN_WIN, 0) end
    end
    L:addCloseButton(518, 40, 20, 18, "plugin_close1.png", "plugin_close2.png", "plugin_close1.png",
                     PLUGIN_WIN)

    L:newFrameWin(PLUGIN2_WIN, settings.title, x, y, 554, 275, 0)
    L:setBackground("plugin2_bg.png", PLUGIN2_WIN)
    L:addCloseButton(518, 40, 20, 18, "plugin_close1.png", "plugin_close2.png", "plugin_close1.png",
                     PLUGIN2_WIN)
    -- The whole left part reads "click here when the installation is done";
    -- like the close button it ends the wait.
    L:addCloseButton(0, 33, 356, 205, "plugin2_close.png", "plugin2_close.png", "plugin2_close.png",
                     PLUGIN2_WIN)
end

--------------------------------------------------------------------------------
-- 11. Copying the program into place, with its progress bar.
--------------------------------------------------------------------------------

do
    local x, y = centred(550, 275)
    L:newFrameWin(COPYING_WIN, settings.title, x, y, 550, 275, 1)
    L:setBackground("copybg.png", COPYING_WIN)
    L:addCloseButton(518, 40, 20, 18, "plugin_close1.png", "plugin_close2.png", "plugin_close1.png",
                     COPYING_WIN)
    L:addProgressBar(0, 283, 162, 165, 14, "黑体", 0xFFFFFF, 14, 1, "copypg1.png", "copypg2.png",
                     COPYING_WIN)
end

--------------------------------------------------------------------------------
-- 12. The game loader and the pages that mean "the game starts".
--------------------------------------------------------------------------------

L:setLoader("kavex3d.lod")
L:setQuietURLs(settings.gameURL1, settings.gameURL2)

-- Without an information server nothing is asked, and the greeting alone
-- shows on the left of the menu bar.
if settings.infoServerURL ~= "" then
    L:setInfoServer(settings.infoServerURL, settings.infoIdKey, "", settings.infoStatusKey,
                    settings.infoSuccessValue, "")
end
if settings.imWidth > 0 and settings.imHeight > 0 then
    -- Under the IM item, framed in the skin's colours.
    L:setIMParams(0, 0, settings.imWidth, settings.imHeight, 0x806142, 0xFFFFFF, "", "")
end

--------------------------------------------------------------------------------
-- 13. Start mode.
--------------------------------------------------------------------------------

-- The page addresses the launcher treats as its own, in the order the page
-- flow expects them.
local function setPageURLs()
    L:setFrameURLs(settings.entryURL, settings.logoutURL, settings.serverListURL,
                   settings.serverList2URL)
end

-- Whether `url` is one of the operator's own pages (an empty setting never
-- matches; addresses are compared as plain text).
local function isOwnPage(url)
    for _, page in ipairs({ settings.entryURL, settings.logoutURL, settings.serverListURL,
                            settings.serverList2URL }) do
        if page ~= "" and url:find(page, 1, true) then
            return true
        end
    end
    return false
end

local function showLoginPage(url)
    L:addWebWindow(LOGIN_X, LOGIN_Y, LOGIN_W, LOGIN_H, url, PAGE_TYPE_LOGIN, true, LAUNCHER_WIN)
end

cmd = trim(cmd)
if #cmd > 3 then
    -- Started with an address: one of the site's own pages opens in the
    -- launcher window, anything else is taken as the game page.
    local url = cmd:match("^%S+")
    if isOwnPage(url) then
        setPageURLs()
        L:setExitURL(settings.serverListURL)
        showLoginPage(url)
    else
        L:startGame(url)
    end
else
    -- Started plainly. A browser saves a second download as "name[1].exe";
    -- the bracket group is not part of the name. Program files here carry no
    -- ".exe", so the forms below match with or without it.
    local name = (L.exeName or ""):gsub("%[%d+%]", "")
    local stem = name:gsub("%.[eE][xX][eE]$", "")

    setPageURLs()
    L:setFrameURLs(settings.downloadURL)
    L:setExitURL(settings.serverListURL)
    L:checkMC(settings.clientURL, settings.clientDigestURL)

    local suffix = stem:match("^[^%-]+%-(.+)$")
    if suffix then
        -- "name-suffix": the download page for that suffix.
        showLoginPage(settings.downloadURL .. urlEncode(suffix))
    else
        local entry = settings.entryURL
        local channelPart = stem:match("^[^_]+_(.+)$")
        if channelPart then
            -- "name_0123456789": a channel build; the first ten characters
            -- are the channel number, reported to the login page.
            local channel = channelPart:sub(1, 10)
            local separator = entry:find("?", 1, true) and "&" or "?"
            entry = entry .. separator .. "eno=" .. urlEncode(channel) .. "&mac=" .. L:getMACAddress()
            L.fileName = L.appName .. "_" .. channel
        end
        showLoginPage(entry)
    end
end

--------------------------------------------------------------------------------
-- 14. The browser plug-in the game pages need.
--------------------------------------------------------------------------------

L:setupPlugin(settings.pluginURL)

--------------------------------------------------------------------------------
-- 15. The main window's size, chosen by the screen area.
--------------------------------------------------------------------------------

local MAIN_SIZE_BY_AREA = {
    [480000]  = { 800, 500 },    --  800 x  600
    [786432]  = { 1000, 700 },   -- 1024 x  768
    [997056]  = { 1000, 800 },   -- 1154 x  864
    [1228800] = { 1100, 900 },   -- 1280 x  960
    [1310720] = { 1100, 900 },   -- 1280 x 1024
    [921600]  = { 1150, 650 },   -- 1280 x  720
    [983040]  = { 1150, 650 },   -- 1280 x  768
    [1024000] = { 1150, 650 },   -- 1280 x  800
    [1044480] = { 1150, 650 },   -- 1360 x  768
    [1049088] = { 1350, 850 },   -- 1366 x  768
    [1296000] = { 1350, 850 },   -- 1440 x  900
    [1440000] = { 1350, 850 },   -- 1600 x  900
    [1638400] = { 1350, 850 },   -- 1600 x 1024
    [1764000] = { 1350, 850 },   -- 1680 x 1050
    [2073600] = { 1350, 850 },   -- 1920 x 1080
}

do
    local sw, sh = L.screenWidth, L.screenHeight
    if not sw or not sh or sw == 0 or sh == 0 then
        L.width, L.height = 700, 550
    else
        local size = MAIN_SIZE_BY_AREA[sw * sh] or { 1000, 700 }
        L.width, L.height = size[1], size[2]
    end
end
