"""The three browser engines the page is tested in, each from Debian's own packages and
driven through Selenium's API: Chromium through chromedriver, WebKit (WebKitGTK's
MiniBrowser) through WebKitWebDriver on a virtual X display, and Firefox through its
own Marionette port, which speaks WebDriver's commands without geckodriver (Debian has
none), and its WebDriver BiDi socket for what the console says and what is fetched.

Each engine hands files the page downloads to `downloads`, and tells what its console
logged as an error.
"""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.common.options import ArgOptions
from selenium.webdriver.remote.errorhandler import ErrorCode

NAMES = ("chromium", "firefox", "webkit")


class Browser:
    """A driver for one engine, with the engine's own ways of telling things."""

    name = ""

    def __init__(self, downloads):
        self.downloads = downloads
        self.driver = None

    def console_errors(self):
        """What the console logged as an error since the last call."""
        return []

    def requests(self):
        """Every address the page asked for since the last call, or None where the engine cannot tell."""
        return None

    def emulate(self, width, height, scale=1):
        """Shows the page in a viewport of `width` by `height` CSS pixels, `scale` device
        pixels to each: at scale 2 what a window twice that size shows at 200% zoom.
        False where the engine cannot."""
        return False

    def emulate_nothing(self):
        pass

    def downloaded(self):
        """After the browser downloaded a file."""

    def quit(self):
        if self.driver:
            self.driver.quit()


# ---- Chromium ----

class Chromium(Browser):
    name = "chromium"

    def __init__(self, downloads):
        super().__init__(downloads)
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1100,900",
                         "--disable-dev-shm-usage", "--no-first-run"):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})

    def console_errors(self):
        return [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]

    def requests(self):
        urls = []
        for entry in self.driver.get_log("performance"):
            if '"Network.requestWillBeSent"' in entry["message"]:
                urls.append(json.loads(entry["message"])["message"]["params"]["request"]["url"])
        return urls

    def emulate(self, width, height, scale=1):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})
        return True

    def emulate_nothing(self):
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


# ---- Firefox, through Marionette ----

class MarionetteConnection:
    """Selenium's command executor over Firefox's Marionette port: WebDriver's commands
    by their Marionette names, with the same parameters and answers."""

    COMMANDS = {
        "newSession": "WebDriver:NewSession", "quit": "Marionette:Quit", "get": "WebDriver:Navigate",
        "refresh": "WebDriver:Refresh", "getTitle": "WebDriver:GetTitle", "getCurrentUrl": "WebDriver:GetCurrentURL",
        "w3cExecuteScript": "WebDriver:ExecuteScript", "w3cExecuteScriptAsync": "WebDriver:ExecuteAsyncScript",
        "findElement": "WebDriver:FindElement", "findElements": "WebDriver:FindElements",
        "findChildElement": "WebDriver:FindElement", "findChildElements": "WebDriver:FindElements",
        "w3cGetActiveElement": "WebDriver:GetActiveElement", "clickElement": "WebDriver:ElementClick",
        "clearElement": "WebDriver:ElementClear", "sendKeysToElement": "WebDriver:ElementSendKeys",
        "getElementText": "WebDriver:GetElementText", "getElementTagName": "WebDriver:GetElementTagName",
        "isElementSelected": "WebDriver:IsElementSelected", "isElementEnabled": "WebDriver:IsElementEnabled",
        "getElementRect": "WebDriver:GetElementRect", "getElementAttribute": "WebDriver:GetElementAttribute",
        "getElementProperty": "WebDriver:GetElementProperty",
        "getElementValueOfCssProperty": "WebDriver:GetElementCSSValue",
        "getElementAriaRole": "WebDriver:GetComputedRole", "getElementAriaLabel": "WebDriver:GetComputedLabel",
        "screenshot": "WebDriver:TakeScreenshot", "elementScreenshot": "WebDriver:TakeScreenshot",
        "setTimeouts": "WebDriver:SetTimeouts", "actions": "WebDriver:PerformActions",
        "clearActionState": "WebDriver:ReleaseActions", "setWindowRect": "WebDriver:SetWindowRect",
        "getWindowRect": "WebDriver:GetWindowRect",
    }

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port))
        self.input = self.socket.makefile("rb")
        self.last_id = 0
        self.receive()  # Marionette's greeting

    def receive(self):
        length = b""
        while (byte := self.input.read(1)) != b":":
            if not byte:
                raise ConnectionError("Marionette closed the connection")
            length += byte
        return json.loads(self.input.read(int(length)))

    def send(self, name, parameters):
        self.last_id += 1
        data = json.dumps([0, self.last_id, name, parameters]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            _, answer_id, error, result = self.receive()
            if answer_id == self.last_id:
                return error, result

    def close(self):
        self.socket.close()

    def execute(self, command, params):
        if command not in self.COMMANDS:
            return {"value": {"error": ErrorCode.UNKNOWN_COMMAND[0], "message": "not over Marionette: " + command}}
        parameters = {key: value for key, value in (params or {}).items() if key != "sessionId"}
        if command == "newSession":
            parameters = parameters["capabilities"]["alwaysMatch"]
        elif command == "quit":
            parameters = {"flags": ["eForceQuit"]}
        elif command in ("findChildElement", "findChildElements"):
            parameters["element"] = parameters.pop("id")
        elif command == "elementScreenshot":
            parameters = {"id": parameters["id"]}
        error, result = self.send(self.COMMANDS[command], parameters)
        if error:
            return {"value": error}
        if command == "newSession":
            return {"value": result}
        return result if isinstance(result, dict) and "value" in result else {"value": result}


class Firefox(Browser):
    name = "firefox"
    binary = "/usr/bin/firefox-esr"

    # Downloads go to the test's folder without a question; the browser's own
    # traffic (updates, studies, suggestions) stays off, so that it keeps quiet.
    PREFS = {
        "browser.download.folderList": 2, "browser.download.useDownloadDir": True,
        "browser.download.always_ask_before_handling_new_types": False,
        "browser.download.manager.showWhenStarting": False, "browser.download.alwaysOpenPanel": False,
        "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream",
        "app.update.disabledForTesting": True, "app.normandy.enabled": False, "browser.shell.checkDefaultBrowser": False,
        "datareporting.policy.dataSubmissionEnabled": False, "toolkit.telemetry.enabled": False,
        "browser.newtabpage.enabled": False, "browser.startup.page": 0, "messaging-system.rsexperimentloader.enabled": False,
        "extensions.getAddons.cache.enabled": False, "network.captive-portal-service.enabled": False,
        "network.connectivity-service.enabled": False, "browser.safebrowsing.update.enabled": False,
        "services.settings.server": "data:,", "remote.prefs.recommended": True, "marionette.port": 0,
    }

    def __init__(self, downloads):
        super().__init__(downloads)
        self.profile = tempfile.mkdtemp(prefix="vossik-firefox-")
        prefs = dict(self.PREFS, **{"browser.download.dir": downloads})
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for key, value in prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(key), json.dumps(value)))
        self.process = subprocess.Popen(
            [self.binary, "--marionette", "--headless", "--no-remote", "--profile", self.profile,
             "--remote-debugging-port", "0", "--width", "1100", "--height", "900"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.time() + 60
        while not os.path.exists(port_file) or not open(port_file).read().strip():
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("Firefox opened no Marionette port")
            time.sleep(0.05)
        options = ArgOptions()
        options.set_capability("webSocketUrl", True)
        self.driver = webdriver.Remote(command_executor=MarionetteConnection(int(open(port_file).read())),
                                       options=options)
        self.driver._is_remote = False  # files for an input are on this machine
        self.events = []
        self.lock = threading.Lock()
        self.bidi = BiDi(self.driver.caps["webSocketUrl"], self.record)
        self.bidi.call("session.subscribe", {"events": ["log.entryAdded", "network.beforeRequestSent"]})

    def record(self, event):
        with self.lock:
            self.events.append(event)

    def take(self, method):
        with self.lock:
            taken = [e["params"] for e in self.events if e["method"] == method]
            self.events = [e for e in self.events if e["method"] != method]
        return taken

    def console_errors(self):
        return [entry.get("text") or json.dumps(entry) for entry in self.take("log.entryAdded") if entry["level"] == "error"]

    def requests(self):
        return [event["request"]["url"] for event in self.take("network.beforeRequestSent")]

    def emulate(self, width, height, scale=1):
        context = self.bidi.call("browsingContext.getTree", {})["contexts"][0]["context"]
        self.bidi.call("browsingContext.setViewport", {"context": context, "viewport": {"width": width, "height": height},
                                                       "devicePixelRatio": scale})
        return True

    def emulate_nothing(self):
        context = self.bidi.call("browsingContext.getTree", {})["contexts"][0]["context"]
        self.bidi.call("browsingContext.setViewport", {"context": context, "viewport": None, "devicePixelRatio": None})

    def quit(self):
        try:
            self.bidi.close()
            super().quit()
        finally:
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
            shutil.rmtree(self.profile, ignore_errors=True)


class BiDi:
    """A WebDriver BiDi connection: commands answered in turn, events to `on_event`."""

    def __init__(self, url, on_event):
        import websocket  # Debian's python3-websocket
        self.socket = websocket.create_connection(url, suppress_origin=True)
        self.on_event = on_event
        self.answers = {}
        self.arrived = threading.Condition()
        self.last_id = 0
        threading.Thread(target=self.listen, daemon=True).start()

    def listen(self):
        try:
            while True:
                message = json.loads(self.socket.recv())
                if message.get("type") == "event":
                    self.on_event(message)
                else:
                    with self.arrived:
                        self.answers[message.get("id")] = message
                        self.arrived.notify_all()
        except Exception:
            pass

    def call(self, method, params):
        with self.arrived:
            self.last_id += 1
            call_id = self.last_id
        self.socket.send(json.dumps({"id": call_id, "method": method, "params": params}))
        with self.arrived:
            self.arrived.wait_for(lambda: call_id in self.answers, timeout=20)
            answer = self.answers.pop(call_id, None)
        if not answer or answer.get("type") != "success":
            raise RuntimeError("BiDi %s: %s" % (method, answer))
        return answer["result"]

    def close(self):
        self.socket.close()


# ---- WebKit ----

class WebKit(Browser):
    """WebKitGTK's MiniBrowser on a virtual X display of its own; `scale` device pixels
    to a CSS pixel, as GTK scales a window on a high-resolution screen."""

    name = "webkit"
    binary = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

    # WebKit's automation keeps the console to itself: the test's server puts this
    # before the page's own scripts, and it keeps for the test what the page hears
    # of errors (not what the browser alone logs, such as a refused request).
    RECORDER = """
        const keep = (text) => {
          const kept = JSON.parse(sessionStorage.getItem("vossik-errors") || "[]");
          sessionStorage.setItem("vossik-errors", JSON.stringify(kept.concat([String(text)])));
        };
        addEventListener("error", (event) => keep(event.message));
        addEventListener("unhandledrejection", (event) => keep(event.reason));
        const error = console.error;
        console.error = (...args) => { keep(args.join(" ")); error.apply(console, args); };
        """

    def __init__(self, downloads, scale=1):
        super().__init__(downloads)
        self.scale = scale
        self.home = tempfile.mkdtemp(prefix="vossik-webkit-")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "2400x1800x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as displayfd:
            display = ":" + displayfd.readline().strip()
        # The browser downloads into the user's download folder, the test's own here.
        config = os.path.join(self.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="%s"\n' % downloads)
        env = dict(os.environ, DISPLAY=display, HOME=self.home, XDG_CONFIG_HOME=config, GDK_BACKEND="x11",
                   GDK_SCALE=str(scale))
        from selenium.webdriver.webkitgtk.service import Service
        options = webdriver.WebKitGTKOptions()
        options.binary_location = self.binary
        options.add_argument("--automation")
        self.service = Service("/usr/bin/WebKitWebDriver", log_path=os.path.join(self.home, "driver.log"))
        self.service.env = env
        self.service.start()
        self.driver = webdriver.Remote(command_executor=self.service.service_url, options=options)
        self.driver._is_remote = False
        self.driver.set_window_size(1100, 900)

    def console_errors(self):
        return self.driver.execute_script("""
            const kept = JSON.parse(sessionStorage.getItem("vossik-errors") || "[]");
            sessionStorage.removeItem("vossik-errors");
            return kept;""")

    def emulate(self, width, height, scale=1):
        # The browser's window, less its toolbar, where it can be that narrow.
        if scale != self.scale:
            return False
        self.driver.set_window_size(width, height)
        inner = self.driver.execute_script("return [innerWidth, innerHeight]")
        self.driver.set_window_size(2 * width - inner[0], 2 * height - inner[1])
        return self.driver.execute_script("return innerWidth") == width

    def emulate_nothing(self):
        self.driver.set_window_size(1100, 900)

    def downloaded(self):
        # MiniBrowser puts a bar above the page for each download; the window grows by
        # as much, so that the page keeps its height.
        inner = self.driver.execute_script("return innerHeight")
        if inner < 800:
            size = self.driver.get_window_size()
            self.driver.set_window_size(size["width"], size["height"] + 800 - inner)

    def quit(self):
        try:
            super().quit()
            self.service.stop()
        finally:
            self.xvfb.terminate()
            self.xvfb.wait()
            shutil.rmtree(self.home, ignore_errors=True)


def start(name, downloads, scale=1):
    """One engine by its name, with its downloads in `downloads`; WebKit also at `scale`."""
    if name == "webkit":
        return WebKit(downloads, scale)
    return {"chromium": Chromium, "firefox": Firefox}[name](downloads)
