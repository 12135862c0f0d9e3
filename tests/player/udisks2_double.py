#!/usr/bin/python3
# A stand-in for the UDisks2 service on a private bus: two drives and three
# file systems as GetManagedObjects reports them, and a record of the
# Unmount and PowerOff calls (printed to standard output, one per line).
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ROOT = "/org/freedesktop/UDisks2"
USB_MOUNT, FIXED_MOUNT = sys.argv[1], sys.argv[2]


def ay(text):
    return dbus.Array([dbus.Byte(b) for b in text.encode() + b"\0"], signature="y")


def drive(removable, bus):
    return {"org.freedesktop.UDisks2.Drive": {
        "Removable": dbus.Boolean(removable), "MediaRemovable": dbus.Boolean(False),
        "ConnectionBus": dbus.String(bus), "Ejectable": dbus.Boolean(removable)}}


def filesystem(device, drive_path, mounts):
    return {"org.freedesktop.UDisks2.Block": {
                "Device": ay(device), "Drive": dbus.ObjectPath(drive_path)},
            "org.freedesktop.UDisks2.Filesystem": {
                "MountPoints": dbus.Array([ay(m) for m in mounts], signature="ay")}}


OBJECTS = {
    ROOT + "/drives/stick": drive(False, "usb"),  # a stick that says it is fixed: the bus tells
    ROOT + "/drives/disk": drive(False, "sata"),
    ROOT + "/block_devices/sdb1": filesystem("/dev/sdb1", ROOT + "/drives/stick", [USB_MOUNT]),
    ROOT + "/block_devices/sda1": filesystem("/dev/sda1", ROOT + "/drives/disk", [FIXED_MOUNT]),
    ROOT + "/block_devices/sdb2": filesystem("/dev/sdb2", ROOT + "/drives/stick", []),  # not mounted
}


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.ObjectManager", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return OBJECTS


class Node(dbus.service.Object):
    @dbus.service.method("org.freedesktop.UDisks2.Filesystem", in_signature="a{sv}")
    def Unmount(self, options):
        print("Unmount " + self._object_path, flush=True)

    @dbus.service.method("org.freedesktop.UDisks2.Drive", in_signature="a{sv}")
    def PowerOff(self, options):
        print("PowerOff " + self._object_path, flush=True)


DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[3])
name = dbus.service.BusName("org.freedesktop.UDisks2", bus)
Manager(bus, ROOT)
for path in OBJECTS:
    Node(bus, path)
print("ready", flush=True)
GLib.MainLoop().run()
