#pragma once

// Installs the class registrars of GameObject, Component, Transform and
// RectTransform (factories, sizes and class callbacks) in place of their
// class-table entries. Must run before RegisterAllClasses.
void InstallSceneClassRegistrars();
