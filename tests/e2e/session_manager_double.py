"""Test double only: a desktop session manager on the test's session bus, enough of org.gnome.SessionManager for a
GTK application that registers with its session (RegisterClient, Inhibit, Uninhibit, and the client's
EndSessionResponse). The test ends the session as a session manager does when the player logs out: QueryEndSession
to every client, then, once the client has answered and no inhibitor holds the logout, EndSession."""

import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.gnome.SessionManager"
PATH = "/org/gnome/SessionManager"
CLIENT_PATH = PATH + "/Client1"
INHIBIT_LOGOUT = 1

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
    <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse"><arg type="b" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="QueryEndSession"><arg type="u"/></signal>
    <signal name="EndSession"><arg type="u"/></signal>
    <signal name="CancelEndSession"/>
    <signal name="Stop"/>
  </interface>
</node>""")


class SessionManagerDouble:
    def __init__(self, bus_address):
        self.registered = []      # application ids
        self.inhibitions = {}     # cookie -> (application id, flags, holder's bus name) while held
        self.ever_inhibited = []  # (application id, flags, reason)
        self.responses = []       # (is_ok, reason)
        self._lock = threading.Lock()
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._ready = threading.Event()
        self._address = bus_address
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        self._thread.start()
        if not self._ready.wait(10):
            raise AssertionError("the session manager double did not come up on the bus")
        return self

    def stop(self):
        def finish():
            for registration in self._registrations:
                self._connection.unregister_object(registration)
            Gio.bus_unown_name(self._owner)
            self._loop.quit()
        self._call_soon(finish)
        self._thread.join(10)

    def _run(self):
        self._context.push_thread_default()
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self._connection = Gio.DBusConnection.new_for_address_sync(self._address, flags, None, None)
        self._registrations = [
            self._connection.register_object(PATH, INTERFACES.interfaces[0], self._on_call, None, None),
            self._connection.register_object(CLIENT_PATH, INTERFACES.interfaces[1], self._on_call, None, None)]
        self._owner = Gio.bus_own_name_on_connection(self._connection, NAME, Gio.BusNameOwnerFlags.NONE,
                                                     lambda *_: self._ready.set(), None)
        self._loop.run()
        self._context.pop_thread_default()

    def _call_soon(self, function):
        source = GLib.idle_source_new()
        source.set_callback(lambda *_: function() and False)
        source.attach(self._context)

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        with self._lock:
            if method == "RegisterClient":
                self.registered.append(args[0])
                invocation.return_value(GLib.Variant("(o)", (CLIENT_PATH,)))
            elif method == "Inhibit":
                cookie = len(self.ever_inhibited) + 1
                self.inhibitions[cookie] = (args[0], args[3], sender)
                self.ever_inhibited.append((args[0], args[3], args[2]))
                invocation.return_value(GLib.Variant("(u)", (cookie,)))
            elif method == "Uninhibit":
                self.inhibitions.pop(args[0], None)
                invocation.return_value(None)
            elif method == "IsInhibited":
                held = any(flags & args[0] for _, flags, _ in self.inhibitions.values())
                invocation.return_value(GLib.Variant("(b)", (held,)))
            elif method == "EndSessionResponse":
                self.responses.append((args[0], args[1]))
                invocation.return_value(None)

    def _emit(self, signal, value):
        self._call_soon(lambda: self._connection.emit_signal(
            None, CLIENT_PATH, "org.gnome.SessionManager.ClientPrivate", signal, value))

    def wait_registered(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.registered:
                return self.registered[-1]
            time.sleep(0.05)
        raise AssertionError("no client registered with the session")

    def _is_on_bus(self, name):
        reply = self._connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "NameHasOwner", GLib.Variant("(s)", (name,)), None,
                                           Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def logout_held(self):
        """Whether a client that is still on the bus holds the logout."""
        with self._lock:
            holders = [holder for _, flags, holder in self.inhibitions.values() if flags & INHIBIT_LOGOUT]
        return any(self._is_on_bus(holder) for holder in holders)

    def log_out(self, inhibit_timeout=10):
        """The player logs out: QueryEndSession, then EndSession once the client has answered and no client on the
        bus holds the logout any more (or `inhibit_timeout` has passed, as a session manager's own limit).
        Returns how long the logout was held."""
        answered = len(self.responses)
        began = time.monotonic()
        self._emit("QueryEndSession", GLib.Variant("(u)", (0,)))
        while time.monotonic() - began < inhibit_timeout:
            if len(self.responses) > answered and not self.logout_held():
                break
            time.sleep(0.02)
        held = time.monotonic() - began
        self._emit("EndSession", GLib.Variant("(u)", (0,)))
        return held
