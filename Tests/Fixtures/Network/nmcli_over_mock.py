#!/usr/bin/python3
'''An nmcli stand-in that answers from the NetworkManager stand-in on DBUS_SYSTEM_BUS_ADDRESS: the
few calls the network-service tool makes (the terse connection list, one property of a connection,
and bringing a connection up or down without waiting).'''

import sys

import dbus

NM = 'org.freedesktop.NetworkManager'
SETTINGS = '/org/freedesktop/NetworkManager/Settings'


def connections(bus):
    settings = bus.get_object(NM, SETTINGS)
    for path in settings.ListConnections(dbus_interface=NM + '.Settings'):
        obj = bus.get_object(NM, path)
        yield path, obj.GetSettings(dbus_interface=NM + '.Settings.Connection')


def escape(text):
    return str(text).replace('\\', '\\\\').replace(':', '\\:')


def main(args):
    bus = dbus.SystemBus()
    if args[-2:] == ['connection', 'show'] and '-t' in args:
        for _, settings in connections(bus):
            c = settings['connection']
            print(':'.join(escape(c.get(key, '')) for key in ('uuid', 'type', 'id')) + ':')
        return 0
    if len(args) == 6 and args[0] == '-g' and args[2:5] == ['connection', 'show', 'uuid']:
        setting, key = args[1].split('.', 1)
        for _, settings in connections(bus):
            if settings['connection']['uuid'] == args[5]:
                print(settings.get(setting, {}).get(key, ''))
                return 0
        return 10
    if args[:3] == ['--wait', '0', 'connection'] and args[4:5] == ['uuid']:
        for path, settings in connections(bus):
            if settings['connection']['uuid'] == args[5]:
                return 0
        return 10
    print('nmcli stand-in: not understood: ' + ' '.join(args), file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
