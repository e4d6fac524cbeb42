#pragma once

#include <optional>
#include <string>
#include <vector>

// A scene or prefab described in text (Data/**/*.scene, Data/**/*.prefab):
// game objects with their hierarchy, components and serialized fields, one
// entry per line. Nesting is by indentation (spaces; the entries of one
// block share theirs); a line whose first character other than a space is
// '#' is a comment, and blank lines are skipped.
//
//   object <name>                  a game object; at the top level a root, inside
//                                  an object a child (in sibling order)
//     copy <prefab asset path>     first entry only: the object is a copy of that
//                                  prefab's root, named as here; the entries below
//                                  add to the copy (a component line of a class the
//                                  copy has adds its fields to the copy's first one,
//                                  an object line of a child the copy has adds to
//                                  that child)
//     active <true|false>          whether the object is active itself (true)
//     layer <name|number>          its layer (Default)
//     tag <name>                   its tag (Untagged)
//     <component class>            a component: a native class by name ("Camera",
//                                  "RectTransform") or a script class by its full
//                                  name ("OrvexEngine.UI.Image", "StateManager" for
//                                  one in the global namespace); a component the
//                                  object has already (its transform, or one that
//                                  another component brought along) is that one
//       <field path> <value>       sets one of the component's serialized fields;
//                                  later lines win (SerializedFields.h gives the
//                                  paths and values; `orvex-databuild --fields
//                                  <class>` lists a class's fields)
//
// A scene may also give its own settings at the top level, a block of a
// class name alone with field lines below it:
//
//   LightmapSettings               the scene's lightmap settings
//     m_Lightmaps[0].m_Lightmap asset Lightmaps/Hall.texture
//
// and its real-time GI systems in a "RealtimeGI" block (RealtimeGIText.h).
//
// An object gets a Transform, or a RectTransform when it lists one. A
// reference "ref <path>" names an object of the same description by the
// names from a root down, joined by '/' ("Canvas/Panel/Title"); the
// field's type picks the game object or which of its components. Asset
// paths are paths below the data folder with the file's extension
// ("Sprites/Logo.sprite").
// "<field path> <value>": the path may hold blanks where a field's name does
// ("near clip plane 0.3").
// `file` names the description an entry was read from (a copy keeps the
// lines of its prefab); the parser leaves it empty.
struct FieldLine
{
    std::string text;
    std::string file;
    int line = 0;
};

struct ComponentDescription
{
    std::string className;
    std::vector<FieldLine> fields;
    std::string file;
    int line = 0;
};

struct ObjectDescription
{
    std::string name;
    std::string file;
    int line = 0;
    // The prefab whose root this object copies; empty for none.
    std::string copyOf;
    std::optional<bool> active;
    std::string layer;
    std::string tag;
    std::vector<ComponentDescription> components;
    std::vector<ObjectDescription> children;
};

// The root objects of the text. False, with "line <n>: <problem>", when the
// text is not understood. With `settings`, the text is a scene's, which may
// also hold blocks of the scene's own settings at its top level: a class name
// alone with field lines below it, as a component's, once per class
// ("LightmapSettings"); such a scene needs no object.
bool ParseDescription(const std::string& text, std::vector<ObjectDescription>& roots, std::string& error,
                      std::vector<ComponentDescription>* settings = nullptr);

// Adds the entries of `additions` to `base`, as a copy takes the entries
// below its copy line (without the copy line itself).
void MergeDescription(ObjectDescription& base, const ObjectDescription& additions);

// Sets the file of the object's entries and its children's, or of a
// component's (or a scene's settings block) and its fields.
void SetDescriptionFile(ObjectDescription& object, const std::string& file);
void SetDescriptionFile(ComponentDescription& component, const std::string& file);

// Rewrites each "ref <from>/..." (or "ref <from>") of the object's fields and
// its children's to start with `to`: a copied prefab's references to its own
// objects then name them where the copy stands.
void RebaseReferences(ObjectDescription& object, const std::string& from, const std::string& to);
