#!/usr/bin/python3
"""What a screen reader receives from the real program over AT-SPI.

Plays the screen reader's part: asks for accessibility on the session bus,
listens to the events readers listen to, starts the calculator, finds its
window, display and keys in the accessibility tree, and works the keys through
their "Press" action, one at a time. After each key the display's new text
must reach the reader twice: as a change of the display's value, and as a
notification with that text, which readers speak although the focus is on a
key (they keep quiet about text changes on an object without the focus).
After a currency key the notification also says the date of the rate, and
the date is in the tree under a name that says what it is; the conversion
service is played by a small SOAP server on 127.0.0.1 in this script.

Needs a D-Bus session bus (for the accessibility bus) and an X server: its
CTest entry runs it under dbus-run-session and xvfb-run.

    tst_lector.py <path to the calculadora program>
"""

import datetime
import email.utils
import http.server
import math
import os
import subprocess
import sys
import threading
import time
import unittest
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

PROGRAM = None
# A bound on every wait, so that a missing event fails the test instead of
# hanging it; the waits themselves end as soon as the event is there.
DEADLINE = 20.0


def wait_for(condition, what):
    """Runs the main loop, which delivers AT-SPI events, until `condition()`.

    Some conditions ask the tree rather than wait for an event, so the loop
    also wakes up now and then to ask again."""
    context = GLib.MainContext.default()
    end = time.monotonic() + DEADLINE
    tick = GLib.timeout_add(50, lambda: True)
    try:
        while not condition():
            if time.monotonic() > end:
                raise AssertionError("no %s within %.0f s" % (what, DEADLINE))
            context.iteration(True)
    finally:
        GLib.source_remove(tick)


# The rate the scripted service gives, and how many days before today the ECB
# published it: old enough for the window to say its age.
RATE = "1.25"
DAYS_OLD = 12
MONTHS = ("enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto",
          "septiembre", "octubre", "noviembre", "diciembre")


class RateService(http.server.BaseHTTPRequestHandler):
    """Answers every POST with RATE, published DAYS_OLD days ago at 14:00 UTC."""

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        day = datetime.date.today() - datetime.timedelta(days=DAYS_OLD)
        published = datetime.datetime(day.year, day.month, day.day, 14,
                                      tzinfo=datetime.timezone.utc)
        body = ('<?xml version="1.0" encoding="utf-8"?>'
                '<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">'
                '<soap:Body><ConversionRateResponse xmlns="http://www.webserviceX.NET/">'
                '<ConversionRateResult>%s</ConversionRateResult>'
                '</ConversionRateResponse></soap:Body></soap:Envelope>' % RATE).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", email.utils.format_datetime(published, usegmt=True))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def enable_accessibility():
    """What a screen reader does when it starts: tell toolkits to take part."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for prop in ("IsEnabled", "ScreenReaderEnabled"):
        bus.call_sync(
            "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
            GLib.Variant("(ssv)", ("org.a11y.Status", prop, GLib.Variant("b", True))),
            None, Gio.DBusCallFlags.NONE, -1, None)


def find(root, role, name):
    """The first accessible below `root` with that role and name."""
    for i in range(root.get_child_count()):
        child = root.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role() == role and child.get_name() == name:
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


class Lector(unittest.TestCase):
    events = []

    @classmethod
    def setUpClass(cls):
        enable_accessibility()
        Atspi.init()
        cls.listener = Atspi.EventListener.new(lambda event: cls.events.append(event))
        for kind in ("object:property-change:accessible-value",
                     "object:state-changed:showing"):
            cls.listener.register(kind)

        cls.service = http.server.ThreadingHTTPServer(("127.0.0.1", 0), RateService)
        threading.Thread(target=cls.service.serve_forever, daemon=True).start()
        url = "http://127.0.0.1:%d/CurrencyConvertor.asmx" % cls.service.server_address[1]
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", CALCULADORA_DIVISAS_URL=url)
        cls.process = subprocess.Popen([PROGRAM], env=env)
        cls.app = None

        def started():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == cls.process.pid:
                    cls.app = app
            return cls.app is not None and cls.app.get_child_count() > 0
        wait_for(started, "calculator in the accessibility tree")
        cls.window = find(cls.app, Atspi.Role.FRAME, "Calculadora")

    @classmethod
    def tearDownClass(cls):
        cls.process.terminate()
        cls.process.wait(timeout=DEADLINE)
        cls.service.shutdown()
        cls.service.server_close()
        cls.listener.deregister("object:property-change:accessible-value")
        cls.listener.deregister("object:state-changed:showing")

    def key(self, name):
        key = find(self.window, Atspi.Role.PUSH_BUTTON, name)
        self.assertIsNotNone(key, "no key named %r" % name)
        return key

    def press(self, name):
        key = self.key(name)
        with warnings.catch_warnings():
            # The newer name for it is not in Debian 12's AT-SPI yet.
            warnings.simplefilter("ignore", DeprecationWarning)
            actions = [key.get_action_name(i) for i in range(key.get_n_actions())]
        self.assertIn("Press", actions)
        self.events.clear()
        key.do_action(actions.index("Press"))

    def announcement(self, what):
        """The notification that the last key brought."""
        def shown():
            return any(e.type == "object:state-changed:showing" and e.detail1 == 1
                       and e.source.get_role() == Atspi.Role.NOTIFICATION
                       for e in self.events)
        wait_for(shown, "notification after %s" % what)
        notices = [e.source for e in self.events
                   if e.type == "object:state-changed:showing" and e.detail1 == 1]
        return notices[-1]

    def test_window_is_a_frame(self):
        # Readers introduce a frame by its title; a "filler" they pass over.
        self.assertIsNotNone(self.window, "no frame named Calculadora")

    def test_display_is_readable_text(self):
        display = find(self.window, Atspi.Role.TEXT, "Pantalla")
        self.assertIsNotNone(display, "no text named Pantalla")
        states = display.get_state_set()
        self.assertTrue(states.contains(Atspi.StateType.ENABLED))
        self.assertTrue(states.contains(Atspi.StateType.READ_ONLY))
        self.assertFalse(states.contains(Atspi.StateType.FOCUSABLE))

    def test_every_key_announces_the_display(self):
        display = find(self.window, Atspi.Role.TEXT, "Pantalla")
        self.press("Borrar")
        # Keys named as a reader says them, and what the display then shows.
        steps = [("1", "1"), ("2", "12"), ("Coma decimal", "12,"), ("5", "12,5"),
                 ("Por", "12,5"), ("2", "2"), ("Igual", "25"),
                 ("Entre", "25"), ("0", "0"), ("Igual", "No se puede dividir por cero")]
        for name, shown in steps:
            with self.subTest(key=name, display=shown):
                before = display.get_text(0, -1)
                self.press(name)
                if shown == before:
                    # Nothing new to say; the next key's news must not be
                    # taken for this one's.
                    continue
                notice = self.announcement(name)
                self.assertEqual(notice.get_name(), shown)
                self.assertEqual(notice.get_parent().get_name(), "Pantalla")

                def value_changed():
                    return any(e.type == "object:property-change:accessible-value"
                               and e.source.get_name() == "Pantalla" for e in self.events)
                wait_for(value_changed, "value change after %r" % name)
                value = display.get_current_value()
                if shown[0].isdigit():
                    self.assertEqual(value, float(shown.rstrip(",").replace(",", ".")))
                else:
                    self.assertTrue(math.isnan(value), value)
                self.assertEqual(display.get_text(0, -1), shown)


    def test_currency_key_announces_the_date_of_its_rate(self):
        display = find(self.window, Atspi.Role.TEXT, "Pantalla")
        # One key at a time: a key plays its click out over a moment.
        for name, shown in (("Borrar", "0"), ("1", "1"), ("0", "10"), ("0", "100")):
            self.press(name)
            wait_for(lambda: display.get_text(0, -1) == shown, "%s on the display" % shown)

        self.press("Euros a dólares")
        day = datetime.date.today() - datetime.timedelta(days=DAYS_OLD)
        spoken = "cambio del BCE del %d de %s de %d, de hace %d días" % (
            day.day, MONTHS[day.month - 1], day.year, DAYS_OLD)
        self.assertEqual(self.announcement("Euros a dólares").get_name(), "125; " + spoken)

        # The date itself, found by what it is, says it too.
        date = find(self.window, Atspi.Role.LABEL, "Fecha del cambio")
        self.assertIsNotNone(date, "no label named Fecha del cambio")
        self.assertEqual(date.get_description(), spoken)

        # Gone with the amount.
        self.press("Borrar")
        wait_for(lambda: find(self.window, Atspi.Role.LABEL, "Fecha del cambio") is None,
                 "the date gone after Borrar")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
