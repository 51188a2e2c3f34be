#pragma once

// Identifiers of the message client's automation object, kept for the record. On Linux the
// object is reached over D-Bus under the names below.
#define LIBID_QvMessageClient "{97DDCF1D-30C7-40C4-B618-9EC1DE5E5464}"
#define IID_IQvMessage "{DEFCFFF3-A89A-4213-A99E-6AE5BFF43010}"
#define CLASS_QvMessage "{BC7413E2-3D4D-4D8D-8DEF-E4A99227246F}"

#define QVMESSAGE_DBUS_SERVICE "org.orvalt.QvMessageClient"
#define QVMESSAGE_DBUS_FACTORY_PATH "/QvMessage"
#define QVMESSAGE_DBUS_FACTORY_INTERFACE "org.orvalt.QvMessageFactory"
#define QVMESSAGE_DBUS_OBJECT_INTERFACE "org.orvalt.IQvMessage"
