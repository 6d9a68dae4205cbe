'''python-dbusmock's NetworkManager, strict where NetworkManager is strict.

AddConnection and Update parse a connection as NetworkManager does: every setting and key must be
one libnm knows, with the D-Bus type libnm gives it (libnm's own parser drops unknown keys and
converts types without a word, so that check is made here first); then libnm normalises and
verifies the connection and its secrets, and whatever it refuses is refused with NetworkManager's
error name and text. A VPN's data and secret keys must be ones its plug-in reads, with values it
accepts (vpn-plugin-keys.txt beside this file). What is stored is the normalised connection (its
UUID lower-cased); GetSettings answers it without secrets, GetSecrets the secrets of the one setting
asked for. An Update that carries secrets replaces them all; one that carries none keeps the stored
ones. libnm writes a VPN's secrets always, an empty dictionary when there are none: that is none.
AddConnection refuses a UUID that a stored connection has (names may repeat), with NetworkManager's
error. A test may make AddConnection or Delete wait before it acts, as polkit's question does: the
whole stand-in waits meanwhile, so whatever a client asks next is answered once the change is made.
Or it may hold the next new connection unanswered while the stand-in goes on answering, and store it
only when the AddConnection after it comes, just before that one is handled: as when polkit's
question is answered between a client's look-up and its next save.
'''

import os
import re
import time

import dbus
import gi

gi.require_version('NM', '1.0')
from gi.repository import GLib, GObject, NM  # noqa: E402

import dbusmock  # noqa: E402
from dbusmock import MOCK_IFACE  # noqa: E402
from dbusmock.templates.networkmanager import *  # noqa: F401,F403,E402
from dbusmock.templates.networkmanager import (  # noqa: E402
    CSETTINGS_IFACE, MANAGER_IFACE, SETTINGS_IFACE, SETTINGS_OBJ, ConnectionDelete)
from dbusmock.templates.networkmanager import load as base_load  # noqa: E402

CONNECTION_ERROR = 'org.freedesktop.NetworkManager.Settings.Connection.'
ERROR_NAMES = {
    NM.ConnectionError.FAILED: 'Failed',
    NM.ConnectionError.SETTINGNOTFOUND: 'SettingNotFound',
    NM.ConnectionError.PROPERTYNOTFOUND: 'PropertyNotFound',
    NM.ConnectionError.PROPERTYNOTSECRET: 'PropertyNotSecret',
    NM.ConnectionError.MISSINGSETTING: 'MissingSetting',
    NM.ConnectionError.INVALIDSETTING: 'InvalidSetting',
    NM.ConnectionError.MISSINGPROPERTY: 'MissingProperty',
    NM.ConnectionError.INVALIDPROPERTY: 'InvalidProperty',
}
# Whether GetSecrets answers; a test turns it off to stand for polkit or an agent saying no.
SECRETS_READABLE = {'value': True}
# Seconds a change waits before it is made and answered, by method.
DELAYS = {'AddConnection': 0.0, 'Delete': 0.0}
# Whether the next new connection is held, and the one held (unanswered, not yet stored).
HELD = {'next': False, 'connection': None}


def plugin_keys():
    '''service -> {'data': {key: rule}, 'secrets': {key: rule}}, from the table beside this file.'''
    table = {}
    path = os.path.join(os.path.dirname(__file__), 'vpn-plugin-keys.txt')
    with open(path, encoding='UTF-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            service, part, key, rule = line.split('\t')
            table.setdefault(service, {'data': {}, 'secrets': {}})[part][key] = rule
    return table


def accepts(rule, value):
    '''Whether a plug-in takes the value for a key of that rule.'''
    if rule == 'yes-no':
        return value in ('yes', 'no')
    if rule.startswith('number'):
        bounds = [int(b) for b in rule.split()[1:]] or [0, 2**32 - 1]
        return re.fullmatch('[0-9]+', value) is not None and bounds[0] <= int(value) <= bounds[1]
    if rule == 'path':
        return value.startswith('/')
    return True


PLUGIN_KEYS = plugin_keys()


def refuse(kind, message):
    raise dbus.exceptions.DBusException(message, name=CONNECTION_ERROR + kind)


# dbus-python values (as a method receives them) to GLib variants, and back.

def signature(value):
    for kind, code in ((dbus.Boolean, 'b'), (dbus.Byte, 'y'), (dbus.Int16, 'n'), (dbus.UInt16, 'q'),
                       (dbus.Int32, 'i'), (dbus.UInt32, 'u'), (dbus.Int64, 'x'), (dbus.UInt64, 't'),
                       (dbus.Double, 'd'), (dbus.ObjectPath, 'o'), (dbus.Signature, 'g'),
                       (dbus.String, 's')):
        if isinstance(value, kind):
            return code
    if isinstance(value, dbus.ByteArray):
        return 'ay'
    if isinstance(value, dbus.Dictionary):
        return 'a{' + value.signature + '}'
    if isinstance(value, dbus.Array):
        return 'a' + value.signature
    if isinstance(value, dbus.Struct):
        return '(' + ''.join(signature(v) for v in value) + ')'
    raise TypeError(f'no D-Bus type for {value!r}')


def plain(value, vtype):
    code = vtype.dup_string()
    if code == 'v':
        return to_variant(value)
    if vtype.is_dict_entry():
        return (plain(value[0], vtype.key()), plain(value[1], vtype.value()))
    if code.startswith('a{'):
        entry = vtype.element()
        return {plain(k, entry.key()): plain(v, entry.value()) for k, v in value.items()}
    if code == 'ay' and isinstance(value, (bytes, dbus.ByteArray)):
        return list(value)
    if vtype.is_array():
        return [plain(v, vtype.element()) for v in value]
    if vtype.is_tuple():
        types, item = [], vtype.first()
        while item:
            types.append(item)
            item = item.next()
        return tuple(plain(v, t) for v, t in zip(value, types))
    if code == 'b':
        return bool(value)
    if code in 'ynqiuxt':
        return int(value)
    if code == 'd':
        return float(value)
    return str(value)


def to_variant(value):
    code = signature(value)
    return GLib.Variant(code, plain(value, GLib.VariantType.new(code)))


def to_dbus(variant):
    code = variant.get_type_string()
    if code == 'v':
        return to_dbus(variant.get_variant())
    if code.startswith('a{'):
        return dbus.Dictionary({to_dbus(variant.get_child_value(i).get_child_value(0)):
                                to_dbus(variant.get_child_value(i).get_child_value(1))
                                for i in range(variant.n_children())}, signature=code[2:-1])
    if code.startswith('a'):
        return dbus.Array([to_dbus(variant.get_child_value(i)) for i in range(variant.n_children())],
                          signature=code[1:])
    if code.startswith('('):
        return dbus.Struct([to_dbus(variant.get_child_value(i)) for i in range(variant.n_children())])
    value = variant.unpack()
    return {'b': dbus.Boolean, 'y': dbus.Byte, 'n': dbus.Int16, 'q': dbus.UInt16, 'i': dbus.Int32,
            'u': dbus.UInt32, 'x': dbus.Int64, 't': dbus.UInt64, 'd': dbus.Double, 's': dbus.String,
            'o': dbus.ObjectPath, 'g': dbus.Signature}[code](value)


# The parse NetworkManager makes of a connection it is given.

def check_keys(settings):
    for name, keys in settings.items():
        gtype = NM.Setting.lookup_type(str(name))
        if gtype == GObject.TYPE_INVALID:
            refuse('InvalidSetting', f'{name}: unknown setting name')
        setting = GObject.new(gtype)
        for key, value in keys.items():
            expected = setting.get_dbus_property_type(str(key)) if setting.find_property(str(key)) \
                or str(key) in ('address-data', 'route-data', 'routing-rules', 'addresses', 'routes') \
                else None
            if expected is None:
                refuse('InvalidProperty', f'{name}.{key}: unknown property')
            given = signature(value)
            if given != expected.dup_string():
                refuse('InvalidProperty', f"{name}.{key}: can't set property of type "
                       f"'{expected.dup_string()}' from value of type '{given}'")


def check_plugin_keys(connection):
    vpn = connection.get_setting_vpn()
    if vpn is None:
        return
    service = vpn.get_service_type() or ''
    keys = PLUGIN_KEYS.get(service.rsplit('.', 1)[-1])
    if keys is None:
        return
    for part, names, value_of in (('data', vpn.get_data_keys(), vpn.get_data_item),
                                  ('secrets', vpn.get_secret_keys(), vpn.get_secret)):
        for key in names or []:
            rule = keys[part].get(key, keys[part].get('*'))
            if rule is None:
                refuse('InvalidProperty', f'vpn.{part}: property "{key}" invalid or not supported')
            if not accepts(rule, value_of(key)):
                refuse('InvalidProperty', f'vpn.{part}: property "{key}" has an invalid value "{value_of(key)}"')


def parse(settings, plugin_checked=True):
    check_keys(settings)
    try:
        connection = NM.SimpleConnection.new_from_dbus(to_variant(settings))
        connection.normalize()
        connection.verify()
        connection.verify_secrets()
    except GLib.Error as error:
        refuse(ERROR_NAMES.get(error.code, 'Failed'), error.message)
    if plugin_checked:
        check_plugin_keys(connection)
    return connection


def carries_secrets(connection):
    secrets = connection.to_dbus(NM.ConnectionSerializationFlags.WITH_SECRETS).unpack()
    return any(value != {} for keys in secrets.values() for value in keys.values())


@dbus.service.method(SETTINGS_IFACE, in_signature='a{sa{sv}}', out_signature='o')
def SettingsAddConnection(self, settings):
    connection = parse(settings)
    time.sleep(DELAYS['AddConnection'])
    return store(self, connection)


def add_connection(self, settings, answer, fail):
    '''Settings.AddConnection, answered when the connection is stored (never, for one held).'''
    try:
        held, HELD['connection'] = HELD['connection'], None
        if held is not None:
            store(self, held)
        connection = parse(settings)
        if HELD['next']:
            HELD['next'] = False
            HELD['connection'] = connection
            return
        time.sleep(DELAYS['AddConnection'])
        answer(store(self, connection))
    except dbus.exceptions.DBusException as error:
        fail(error)


def delete_connection(self):
    time.sleep(DELAYS['Delete'])
    ConnectionDelete(self)


@dbus.service.method(MOCK_IFACE, in_signature='a{sa{sv}}', out_signature='o')
def AddConnectionAsStored(self, settings):
    '''A connection NetworkManager took although its plug-in will fail on it when it connects.'''
    return store(self, parse(settings, plugin_checked=False))


def store(self, connection):
    settings_obj = dbusmock.get_object(SETTINGS_OBJ)
    existing = settings_obj.ListConnections()
    for path in existing:
        stored = getattr(dbusmock.get_object(path), 'nm_connection', None)
        if stored is not None and stored.get_uuid() == connection.get_uuid():
            raise dbus.exceptions.DBusException('a connection with this UUID already exists',
                                                name=SETTINGS_IFACE + '.UuidExists')
    count = 0
    while dbus.ObjectPath(f'{SETTINGS_OBJ}/{count}') in existing:
        count += 1
    path = f'{SETTINGS_OBJ}/{count}'
    self.AddObject(path, CSETTINGS_IFACE, {'Unsaved': False}, [
        ('Delete', '', '', 'self.ConnectionDelete(self)'),
        ('GetSettings', '', 'a{sa{sv}}', 'ret = self.ConnectionGetSettings(self)'),
        ('GetSecrets', 's', 'a{sa{sv}}', 'ret = self.ConnectionGetSecrets(self, args[0])'),
        ('Update', 'a{sa{sv}}', '', 'self.ConnectionUpdate(self, args[0])'),
        ('ClearSecrets', '', '', 'self.nm_connection.clear_secrets()'),
    ])
    self.object_manager_emit_added(path)
    stored = dbusmock.get_object(path)
    stored.nm_connection = connection
    stored.connection_path = path
    stored.settings = to_dbus(connection.to_dbus(NM.ConnectionSerializationFlags.WITH_NON_SECRET))
    stored.ConnectionDelete = delete_connection
    stored.ConnectionGetSettings = ConnectionGetSettings
    stored.ConnectionGetSecrets = ConnectionGetSecrets
    stored.ConnectionUpdate = ConnectionUpdate
    existing.append(path)
    settings_obj.Set(SETTINGS_IFACE, 'Connections', existing)
    settings_obj.EmitSignal(SETTINGS_IFACE, 'NewConnection', 'o', [path])
    return path


def ConnectionUpdate(self, settings):
    connection = parse(settings)
    if not carries_secrets(connection):
        kept = self.nm_connection.to_dbus(NM.ConnectionSerializationFlags.WITH_SECRETS)
        for i in range(kept.n_children()):
            setting = kept.get_child_value(i).get_child_value(0).get_string()
            secrets = kept.get_child_value(i).get_child_value(1)
            if secrets.n_children() and connection.get_setting_by_name(setting) is not None:
                keys = {secrets.get_child_value(j).get_child_value(0).get_string():
                        secrets.get_child_value(j).get_child_value(1).get_variant()
                        for j in range(secrets.n_children())}
                connection.update_secrets(setting, GLib.Variant('a{sa{sv}}', {setting: keys}))
    self.nm_connection = connection
    self.settings = to_dbus(connection.to_dbus(NM.ConnectionSerializationFlags.WITH_NON_SECRET))
    self.EmitSignal(CSETTINGS_IFACE, 'Updated', '', [])


def ConnectionGetSettings(self):
    return to_dbus(self.nm_connection.to_dbus(NM.ConnectionSerializationFlags.WITH_NON_SECRET))


def ConnectionGetSecrets(self, setting):
    if not SECRETS_READABLE['value']:
        raise dbus.exceptions.DBusException('Insufficient privileges',
                                            name='org.freedesktop.NetworkManager.Settings.PermissionDenied')
    if self.nm_connection.get_setting_by_name(str(setting)) is None:
        refuse('SettingNotFound', f'{setting}: setting not found')
    secrets = self.nm_connection.to_dbus(NM.ConnectionSerializationFlags.WITH_SECRETS).unpack()
    answer = GLib.Variant('a{sa{sv}}', {str(setting): {
        key: GLib.Variant(self.nm_connection.get_setting_by_name(str(setting)).get_dbus_property_type(key)
                          .dup_string(), value)
        for key, value in secrets.get(str(setting), {}).items()}})
    return to_dbus(answer)


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetSecretsReadable(_self, readable):
    SECRETS_READABLE['value'] = bool(readable)


@dbus.service.method(MOCK_IFACE, in_signature='sd', out_signature='')
def SetAnswerDelay(_self, method, seconds):
    DELAYS[str(method)] = float(seconds)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def HoldNextConnection(_self):
    HELD['next'] = True


@dbus.service.method(MOCK_IFACE, in_signature='a{ss}', out_signature='')
def SetPermissions(_self, permissions):
    dbusmock.get_object('/org/freedesktop/NetworkManager').AddMethod(
        MANAGER_IFACE, 'GetPermissions', '', 'a{ss}', f'ret = {dict(permissions)!r}')


def load(mock, parameters):
    base_load(mock, parameters)
    # Answered by callback, so that a held connection leaves the stand-in answering other calls.
    add = dbus.service.method(SETTINGS_IFACE, in_signature='a{sa{sv}}', out_signature='o',
                              async_callbacks=('answer', 'fail'))(add_connection)
    dbusmock.get_object(SETTINGS_OBJ).methods[SETTINGS_IFACE]['AddConnection'] = (
        'a{sa{sv}}', 'o', '', add)
