#!/usr/bin/python3
"""Stand-ins for pieces of a desktop that cannot run in the tests.

xdg-desktop-portal (the real frontend, which programs talk to) hands each
request to a desktop backend. The tests use GNOME's own backend wherever it
can do the work; this script stands in only where it cannot:

- GlobalShortcuts, which GNOME before 48 does not have: it binds what it is
  asked to bind, as the desktop's shortcut settings would; the tests call
  Activate to fire a bound shortcut and Bound to read what the program asked
  for (on org.pendravex.TestBackend). AnswerBindsWith picks which of the
  answers real desktops give to a bind it gives next:
    done-with-keys           "done", the shortcuts listed with their keys (KDE)
    done-empty-then-changed  "done" with an empty list, the keys announced
                             before it in ShortcutsChanged only
    failed-with-keys         "failed", yet bound: the keys are listed when
                             asked (ListShortcuts), as GNOME 48.0 does
    done-no-keys             "done", the shortcuts listed with no keys yet, for
                             the user to bind in the desktop's configuration
                             (Hyprland)
    cancelled                the user cancelled: nothing is bound
- RemoteDesktop, for the cases of the remote-control indicator, which is
  part of gnome-shell and does not run beside plain mutter, and of a portal
  that fails: it grants without asking, forwards the clicks to the
  compositor's own org.gnome.Mutter.RemoteDesktop so that they are real,
  and on EndRemoteControl ends its sessions as the indicator's Stop would.
  CloseShortcuts closes the shortcuts session and lives on, as a desktop
  does when the user withdraws the shortcuts in its settings.
  AnswerStartsWith picks the answer to the Start it gets next: "granted",
  "failed" (response 2, as a portal that failed without asking), or
  "never" (the question left open, as a dialog the user has not answered;
  OpenQuestions tells how many are).
  RefuseAtStartUp names the call of a program's start-up that it fails
  (response 2) from then on, as a portal that will not serve it:
  "CreateSession" (no session made) or "SelectDevices" (no pointer). Given
  an emulated-input server's socket in PENDRAVEX_TEST_EIS_SOCKET (the tests'
  own, tests/sessions/portal/ei_test_server.cpp), it is a portal of version 2 that
  hands out a connection to that server through ConnectToEIS, and grants
  without a compositor's session.

Which of the two the frontend uses is chosen by the .portal file the tests
give it. Run with --replace, it takes the bus name from the one running, as
an update's restart does; the one replaced lives on without it. As the desktops' own backends do, it keeps an object for each of
its sessions at the session's path, which ends with it.
"""

import os
import socket
import sys
import time

from gi.repository import Gio, GLib

BUS_NAME = 'org.freedesktop.impl.portal.desktop.pendravextest'
PORTAL_PATH = '/org/freedesktop/portal/desktop'
MUTTER = 'org.gnome.Mutter.RemoteDesktop'
POINTER = 2
GRANTED = 0
CANCELLED = 1
FAILED = 2
EIS_SOCKET = os.environ.get('PENDRAVEX_TEST_EIS_SOCKET')

INTERFACES = Gio.DBusNodeInfo.new_for_xml('''
<node>
  <interface name="org.freedesktop.impl.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="NotifyPointerButton">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="i" direction="in"/><arg type="u" direction="in"/>
    </method>
    <method name="ConnectToEIS">
      <arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="h" direction="out"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o"/><arg type="a(sa{sv})"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.pendravex.TestBackend">
    <method name="Activate"><arg type="s" direction="in"/></method>
    <method name="Bound"><arg type="s" direction="out"/></method>
    <method name="AnswerBindsWith"><arg type="s" direction="in"/></method>
    <method name="AnswerStartsWith"><arg type="s" direction="in"/></method>
    <method name="RefuseAtStartUp"><arg type="s" direction="in"/></method>
    <method name="OpenQuestions"><arg type="u" direction="out"/></method>
    <method name="EndRemoteControl"/>
    <method name="CloseShortcuts"/>
  </interface>
</node>''').interfaces


class Backend:
    def __init__(self, bus):
        self.bus = bus
        self.mutter_sessions = {}  # portal session handle -> mutter's session path
        self.shortcut_session = None
        self.bound = ''
        self.answer = 'done-with-keys'
        self.start_answer = 'granted'
        self.refused = ''
        self.unanswered = []  # the questions left open
        self.listed = []  # what ListShortcuts answers
        self.sessions = {}  # session handle -> its object's registration

    def call_mutter(self, path, interface, method, args=None, reply='()'):
        return self.bus.call_sync(MUTTER, path, interface, method, args, GLib.VariantType(reply),
                                  Gio.DBusCallFlags.NONE, -1, None)

    def on_call(self, bus, sender, path, interface, method, params, invocation):
        # A call that fails is answered with the failure and written out for
        # the test to show, rather than left unanswered and unseen.
        try:
            self.answer_call(bus, path, interface, method, params, invocation)
        except Exception as error:
            said = error.message if isinstance(error, GLib.Error) else repr(error)
            print(f'{time.monotonic():.3f} {interface}.{method}: {said}', file=sys.stderr, flush=True)
            invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', said)

    def answer_call(self, bus, path, interface, method, params, invocation):
        args = params.unpack()
        empty = GLib.Variant('(ua{sv})', (GRANTED, {}))
        if interface.endswith('RemoteDesktop') and method == self.refused:
            invocation.return_value(GLib.Variant('(ua{sv})', (FAILED, {})))
        elif interface.endswith('RemoteDesktop') and method == 'Start' and self.start_answer == 'never':
            self.unanswered.append(invocation)
        elif interface.endswith('RemoteDesktop') and method == 'Start' and self.start_answer == 'failed':
            invocation.return_value(GLib.Variant('(ua{sv})', (FAILED, {})))
        elif interface.endswith('RemoteDesktop') and method == 'Start' and EIS_SOCKET:
            invocation.return_value(GLib.Variant('(ua{sv})', (GRANTED, {'devices': GLib.Variant('u', POINTER)})))
        elif method == 'ConnectToEIS' and not EIS_SOCKET:
            invocation.return_dbus_error('org.freedesktop.DBus.Error.NotSupported', 'no emulated-input server')
        elif method == 'ConnectToEIS':
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            connection.connect(EIS_SOCKET)
            fds = Gio.UnixFDList.new()
            index = fds.append(connection.fileno())
            connection.close()
            invocation.return_value_with_unix_fd_list(GLib.Variant('(h)', (index,)), fds)
        elif interface.endswith('RemoteDesktop') and method == 'Start':
            session = self.call_mutter('/org/gnome/Mutter/RemoteDesktop', MUTTER, 'CreateSession',
                                       reply='(o)').unpack()[0]
            self.call_mutter(session, MUTTER + '.Session', 'Start')
            print(f'{time.monotonic():.3f} started {session} for {args[1]}', file=sys.stderr, flush=True)
            self.mutter_sessions[args[1]] = session
            results = {'devices': GLib.Variant('u', POINTER), 'streams': GLib.Variant('a(ua{sv})', [])}
            invocation.return_value(GLib.Variant('(ua{sv})', (GRANTED, results)))
        elif method == 'NotifyPointerButton':
            session_handle, _, button, state = args
            self.call_mutter(self.mutter_sessions[session_handle], MUTTER + '.Session', 'NotifyPointerButton',
                             GLib.Variant('(ib)', (button, state != 0)))
            print(f'{time.monotonic():.3f} button {button} {state} to {self.mutter_sessions[session_handle]}', file=sys.stderr, flush=True)
            invocation.return_value(None)
        elif method == 'CreateSession':
            if interface.endswith('GlobalShortcuts'):
                self.shortcut_session = args[1]
            self.keep_session(args[1])
            invocation.return_value(empty)
        elif interface.endswith('Session') and method == 'Close':
            bus.unregister_object(self.sessions.pop(path))
            invocation.return_value(None)
        elif method == 'BindShortcuts':
            self.bind(bus, args, invocation)
        elif method == 'Activate':
            stamp = GLib.get_monotonic_time() // 1000
            for signal in ('Activated', 'Deactivated'):
                bus.emit_signal(None, PORTAL_PATH, 'org.freedesktop.impl.portal.GlobalShortcuts', signal,
                                GLib.Variant('(osta{sv})', (self.shortcut_session, args[0], stamp, {})))
            invocation.return_value(None)
        elif method == 'EndRemoteControl':
            for session_handle, session in self.mutter_sessions.items():
                self.call_mutter(session, MUTTER + '.Session', 'Stop')
                bus.emit_signal(None, session_handle, 'org.freedesktop.impl.portal.Session', 'Closed', None)
            self.mutter_sessions.clear()
            invocation.return_value(None)
        elif method == 'CloseShortcuts':
            handle = self.shortcut_session
            bus.emit_signal(None, handle, 'org.freedesktop.impl.portal.Session', 'Closed', None)
            if handle in self.sessions:
                bus.unregister_object(self.sessions.pop(handle))
            invocation.return_value(None)
        elif method == 'Bound':
            invocation.return_value(GLib.Variant('(s)', (self.bound,)))
        elif method == 'AnswerBindsWith':
            self.answer = args[0]
            invocation.return_value(None)
        elif method == 'AnswerStartsWith':
            self.start_answer = args[0]
            invocation.return_value(None)
        elif method == 'OpenQuestions':
            invocation.return_value(GLib.Variant('(u)', (len(self.unanswered),)))
        elif method == 'RefuseAtStartUp':
            self.refused = args[0]
            invocation.return_value(None)
        elif method == 'ListShortcuts':
            invocation.return_value(self.answer_with(GRANTED, self.listed))
        else:  # SelectDevices of RemoteDesktop
            invocation.return_value(empty)

    def keep_session(self, handle):
        session_interface = next(i for i in INTERFACES if i.name == 'org.freedesktop.impl.portal.Session')
        self.sessions[handle] = self.bus.register_object(handle, session_interface, self.on_call,
                                                         self.on_get_property, None)

    @staticmethod
    def answer_with(code, shortcuts=None):
        results = {} if shortcuts is None else {'shortcuts': GLib.Variant('a(sa{sv})', shortcuts)}
        return GLib.Variant.new_tuple(GLib.Variant('u', code), GLib.Variant('a{sv}', results))

    def bind(self, bus, args, invocation):
        self.bound = ' '.join(f"{name}={props.get('preferred_trigger', '')}" for name, props in args[2])

        def listed(with_keys):
            return [(name, {'description': GLib.Variant('s', props.get('description', '')),
                            'trigger_description': GLib.Variant(
                                's', props.get('preferred_trigger', '') if with_keys else '')})
                    for name, props in args[2]]

        if self.answer == 'cancelled':
            self.listed = []
            invocation.return_value(self.answer_with(CANCELLED))
        elif self.answer == 'done-empty-then-changed':
            self.listed = []
            bus.emit_signal(None, PORTAL_PATH, 'org.freedesktop.impl.portal.GlobalShortcuts', 'ShortcutsChanged',
                            GLib.Variant('(oa(sa{sv}))', (self.shortcut_session, listed(True))))
            invocation.return_value(self.answer_with(GRANTED, []))
        elif self.answer == 'failed-with-keys':
            self.listed = listed(True)
            invocation.return_value(self.answer_with(FAILED))
        elif self.answer == 'done-no-keys':
            self.listed = listed(False)
            invocation.return_value(self.answer_with(GRANTED, self.listed))
        else:
            self.listed = listed(True)
            invocation.return_value(self.answer_with(GRANTED, self.listed))

    def on_get_property(self, bus, sender, path, interface, name):
        if name == 'AvailableDeviceTypes':
            return GLib.Variant('u', POINTER | 1)
        if interface.endswith('RemoteDesktop') and EIS_SOCKET:
            return GLib.Variant('u', 2)
        return GLib.Variant('u', 1)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    backend = Backend(bus)
    for interface in INTERFACES:
        if interface.name != 'org.freedesktop.impl.portal.Session':
            bus.register_object(PORTAL_PATH, interface, backend.on_call, backend.on_get_property, None)
    flags = Gio.BusNameOwnerFlags.DO_NOT_QUEUE | Gio.BusNameOwnerFlags.ALLOW_REPLACEMENT
    if '--replace' in sys.argv[1:]:
        flags |= Gio.BusNameOwnerFlags.REPLACE
    Gio.bus_own_name_on_connection(bus, BUS_NAME, flags, None, None)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
