#pragma once

class QObject;
class QString;

// Finds an object owned by the application object by its component name (the data modules:
// "WMSDMSERVER", the access lists).
QObject *findAppComponent(const QString &name);
