/*
 * Turns call stacks and exceptions into text with one frame to a line, and tidies trace text.
 * ExtractStackTrace captures the current stack for FormatStackTrace, while
 * ExtractStringFromExceptionInternal walks a chain of exceptions and ends its trace with a stack
 * captured in the same way. PostprocessStacktrace works on text alone, dropping and rewriting
 * lines. Formatting and tidying both shorten paths by the folder in s_ProjectFolder, so
 * SetProjectFolder has to run before either for that to take effect.
 */
#include "Managed/OrvexEngine/StackTraceUtility.h"

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Moxtar/Class.h"
#include "Platform/Moxtar/Exception.h"

#include <string>
#include <string_view>
#include <vector>

namespace OrvexEngine
{
namespace
{
// The texts of the trace lines. The runtime writes a frame of an exception's
// stack as "Namespace.Class:Method ()", and this class writes frames as
// "Namespace.Class:Method(Type, Type) (at file:line)".
constexpr std::u16string_view kNamespaceSeparator = u".";
// Also stands between a file and its line number.
constexpr std::u16string_view kMemberSeparator = u":";
constexpr std::u16string_view kParameterListOpen = u"(";
constexpr std::u16string_view kParameterSeparator = u", ";
constexpr std::u16string_view kListClose = u")";
constexpr std::u16string_view kLocationOpen = u" (at ";
constexpr std::u16string_view kLineEnd = u"\n";
constexpr std::u16string_view kMessageSeparator = u": ";
constexpr std::u16string_view kRethrowPrefix = u"Rethrow as ";
// The log's own class: its frames point at the logging call, not at code of
// interest.
constexpr char kExcludedClassName[] = "Debug";
constexpr char kExcludedNamespace[] = "OrvexEngine";
// Frames of the engine's logging and exception machinery.
constexpr std::u16string_view kSystemPrefixes[] = {
    u"OrvexEngine.Debug:",
    u"OrvexEngine.StackTraceUtility:",
    u"OrvexEngine.UnhandledExceptionHandler:",
    u"OrvexEngine.Application:CallLogCallback",
    u"OrvexEngine.SetupCoroutine:",
    u"System.Exception:",
};
// Lines starting like this are dropped in either mode of PostprocessStacktrace, whereas the stop
// line below counts only when engine frames are stripped.
constexpr std::u16string_view kSkipLinePrefix = u"(native transition)";
constexpr std::u16string_view kStopLinePrefix = u"(end of script frames)";
// The same text as kLocationOpen, so cutting a line here takes off the location that
// FormatStackTrace wrote. Change the two together.
constexpr std::u16string_view kLocationMarker = u" (at ";
// Searched for anywhere in a line, unlike the prefixes above. PostprocessStacktrace tests them by
// index, so a marker added here needs a test there.
constexpr std::u16string_view kDropMarkers[] = {
    u"StackTraceUtility:ExtractStackTrace",
    u"StackTraceUtility:ExtractStringFromExceptionInternal",
    u"System.Diagnostics.StackTrace:",
};
constexpr std::u16string_view kBracketOpen = u"[";
constexpr std::u16string_view kBracketClose = u"]";
// Three characters, as the prefix of a frame line is removed by its length.
constexpr std::u16string_view kFramePrefix = u"at ";
constexpr std::u16string_view kOffsetOpen = u"[0x";
constexpr std::u16string_view kUnknownFileMarker = u" in <unknown>:0";
// Five characters, as the rewrite into a location removes five.
constexpr std::u16string_view kInMarker = u" in: ";

void AppendUTF8(std::u16string& builder, const char* text)
{
    builder.append(Moxtar::NewString(text)->View());
}

std::u16string_view ViewOf(System::String* text)
{
    // Null reads as empty text, which spares the callers a test when an exception has no trace.
    return text != nullptr ? text->View() : std::u16string_view();
}

// The calling thread's stack without the frame of the utility's own method
// `ownMethod` when that frame is the innermost: present when the engine
// called it, absent when script code called it directly.
System::Diagnostics::StackTrace* StackTraceWithout(const char* ownMethod)
{
    // This capture shows which method is innermost; only if it is the named one is the stack
    // captured again with one frame skipped. Both captures ask for file information, which the
    // locations in the text need.
    auto* trace = Moxtar::New<System::Diagnostics::StackTrace>(0, true);
    System::Diagnostics::StackFrame* innermost = trace->GetFrame(0);
    const Moxtar::Method* method = innermost != nullptr ? innermost->GetMethod() : nullptr;
    if (method != nullptr && method->m_Class == Moxtar::TypeOf<StackTraceUtility>() &&
        std::string_view(method->m_Name) == ownMethod)
        trace = Moxtar::New<System::Diagnostics::StackTrace>(1, true);
    return trace;
}

bool StartsWithAny(std::u16string_view line, const std::u16string_view* prefixes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (line.starts_with(prefixes[i]))
            return true;
    return false;
}

std::vector<std::u16string> SplitTrimmedLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    for (size_t start = 0;;)
    {
        const size_t end = text.find(u'\n', start);
        // After the last line feed `end` is npos, and substr then takes all that is left. The text
        // "a\nb\n" gives "a", "b" and an empty line, and empty text gives one empty line.
        lines.emplace_back(ViewOf(Moxtar::NewString(text.substr(start, end - start))->Trim()));
        if (end == std::u16string_view::npos)
            return lines;
        start = end + 1;
    }
}
} // namespace

System::String* StackTraceUtility::ProjectFolder()
{
    // Callers can use the result without a null check, as an unset folder reads as empty.
    return s_ProjectFolder != nullptr ? s_ProjectFolder : u""_s;
}

void StackTraceUtility::SetProjectFolder(System::String* folder)
{
    s_ProjectFolder = folder;
}

System::String* StackTraceUtility::ExtractStackTrace()
{
    // The name is compared with the one the runtime holds for the method, so it has to change
    // along with it.
    return FormatStackTrace(StackTraceWithout("ExtractStackTrace"));
}

// Writes a line such as "Game.Player:Hit(Int32, String) (at Assets/Player.cs:12)" for each frame
// that has a method and a class. Parameter types appear by bare name, without namespace.
System::String* StackTraceUtility::FormatStackTrace(System::Diagnostics::StackTrace* trace)
{
    std::u16string builder;
    builder.reserve(255);
    for (int32_t i = 0; i < Moxtar::NotNull(trace)->get_FrameCount(); ++i)
    {
        System::Diagnostics::StackFrame* frame = trace->GetFrame(i);
        const Moxtar::Method* method = frame->GetMethod();
        if (method == nullptr || method->m_Class == nullptr)
            continue;
        const Moxtar::Class* klass = method->m_Class;
        // A class outside any namespace starts the line with its own name, without a leading dot.
        if (klass->GetNamespace()[0] != '\0')
        {
            AppendUTF8(builder, klass->GetNamespace());
            builder.append(kNamespaceSeparator);
        }
        AppendUTF8(builder, klass->GetName());
        builder.append(kMemberSeparator);
        AppendUTF8(builder, method->m_Name);
        builder.append(kParameterListOpen);
        for (int parameter = 0; parameter < method->GetParameterCount(); ++parameter)
        {
            if (parameter > 0)
                builder.append(kParameterSeparator);
            AppendUTF8(builder, method->GetParameterType(parameter)->GetName());
        }
        builder.append(kListClose);
        System::String* file = frame->GetFileName();
        // Both names must match, so a class called Debug in another namespace keeps its location.
        // An excluded frame still gets its line, only without file and line number.
        const bool excluded = std::string_view(klass->GetName()) == kExcludedClassName &&
                              std::string_view(klass->GetNamespace()) == kExcludedNamespace;
        if (file != nullptr && !excluded)
        {
            builder.append(kLocationOpen);
            std::u16string_view path = file->View();
            // Only a leading project folder is removed: with "C:/Game/" the path
            // "C:/Game/Assets/A.cs" becomes "Assets/A.cs". An empty folder matches every path and
            // removes nothing.
            if (path.starts_with(ViewOf(ProjectFolder())))
                path.remove_prefix(ProjectFolder()->get_Length());
            builder.append(path);
            builder.append(kMemberSeparator);
            AppendUTF8(builder, std::to_string(frame->GetFileLineNumber()).c_str());
            builder.append(kListClose);
        }
        builder.append(kLineEnd);
    }
    return Moxtar::NewString(builder);
}

bool StackTraceUtility::IsSystemFrame(System::Object* frame)
{
    // The argument has to be a string holding one trace line, although it is declared as an
    // object.
    System::String* text = Moxtar::NotNull(CastTo<System::String>(Moxtar::NotNull(frame)));
    return StartsWithAny(text->View(), kSystemPrefixes, std::size(kSystemPrefixes));
}

void StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exceptionAsObject, System::String*& message,
                                                           System::String*& stackTrace)
{
    // Both checks come before the first write to the output parameters, so a refused argument
    // leaves them as they were.
    if (exceptionAsObject == nullptr)
        Moxtar::ThrowArgument("ExtractStringFromExceptionInternal was given no exception.");
    auto* exception = Moxtar::As<System::Exception>(exceptionAsObject);
    if (exception == nullptr)
        Moxtar::ThrowArgument("ExtractStringFromExceptionInternal was given an object that is not an exception.");
    System::String* ownTrace = exception->get_StackTrace();
    std::u16string builder;
    builder.reserve(ownTrace != nullptr ? 2 * static_cast<size_t>(ownTrace->get_Length()) : 512);
    message = u""_s;
    std::u16string chain;
    // Walks from the outermost exception inwards and puts each trace in front of the text so far,
    // so the innermost comes first. For A caused by B the chain becomes B's trace, "Rethrow as A:
    // text", then A's trace. `message` is overwritten on each pass and ends up describing B.
    for (System::Exception* e = exception; e != nullptr; e = e->get_InnerException())
    {
        chain = chain.empty() ? std::u16string(ViewOf(e->get_StackTrace()))
                              : std::u16string(ViewOf(e->get_StackTrace())) + std::u16string(kLineEnd) + chain;
        std::u16string text(ViewOf(Moxtar::NewString(e->GetClass()->GetName())));
        System::String* innerMessage = e->get_Message();
        // A missing or blank message leaves just the class name, without a dangling colon.
        if (innerMessage != nullptr && innerMessage->Trim()->get_Length() != 0)
            text += std::u16string(kMessageSeparator) + std::u16string(innerMessage->View());
        message = Moxtar::NewString(text);
        if (e->get_InnerException() != nullptr)
            chain = std::u16string(kRethrowPrefix) + text + std::u16string(kLineEnd) + chain;
    }
    builder += chain;
    builder += kLineEnd;
    // The exception's trace is followed by the stack of the present call, which shows where the
    // exception was being reported.
    builder += ViewOf(FormatStackTrace(StackTraceWithout("ExtractStringFromExceptionInternal")));
    stackTrace = Moxtar::NewString(builder);
}

System::String* StackTraceUtility::ExceptionToString(System::Object* exception)
{
    System::String* message = u""_s;
    System::String* stackTrace = u""_s;
    // Fills both strings; a null or foreign object raises here, before anything is joined.
    ExtractStringFromExceptionInternal(exception, message, stackTrace);
    return System::String::Concat(message, Moxtar::NewString(kLineEnd), stackTrace);
}

System::String* StackTraceUtility::PostprocessStacktrace(System::String* oldString, bool stripEngineInternalInformation)
{
    if (oldString == nullptr)
        return u""_s;
    // The lines are split up front because the decision about a system frame looks ahead to the
    // next line.
    const std::vector<std::u16string> lines = SplitTrimmedLines(oldString->View());
    std::u16string builder;
    builder.reserve(static_cast<size_t>(oldString->get_Length()));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::u16string line = lines[i];
        if (line.empty() || line.starts_with(kSkipLinePrefix))
            continue;
        if (stripEngineInternalInformation)
        {
            if (line.starts_with(kStopLinePrefix))
                break;
            // Of a run of system frames only the last is kept, and that one loses its location.
            // The final line of the text has no successor, so it skips this test and stays whole.
            if (i + 1 < lines.size() && IsSystemFrame(Moxtar::NewString(line)))
            {
                if (IsSystemFrame(Moxtar::NewString(lines[i + 1])))
                    continue;
                const size_t location = line.find(kLocationMarker);
                if (location != std::u16string::npos)
                    line.resize(location);
            }
        }
        // Applies in both modes, and after the cut above.
        if (line.find(kDropMarkers[0]) != std::u16string::npos || line.find(kDropMarkers[1]) != std::u16string::npos ||
            line.find(kDropMarkers[2]) != std::u16string::npos)
            continue;
        // When stripping, a line wholly enclosed in square brackets is dropped.
        if (stripEngineInternalInformation && line.starts_with(kBracketOpen) && line.ends_with(kBracketClose))
            continue;
        if (line.starts_with(kFramePrefix))
            line.erase(0, 3);
        // Removes an offset such as "[0x00012]" with its brackets. Without a closing bracket the
        // line stays as it is.
        const size_t offset = line.find(kOffsetOpen);
        if (offset != std::u16string::npos)
        {
            const size_t close = line.find(kBracketClose, offset);
            if (close != std::u16string::npos && close > offset)
                line.erase(offset, close - offset + 1);
        }
        // Through the runtime's replacement, which refuses an empty project
        // folder as the engine's caller expects.
        System::String* cleaned = Moxtar::NewString(line)
                                      ->Replace(Moxtar::NewString(kUnknownFileMarker), u""_s)
                                      ->Replace(ProjectFolder(), u""_s);
        line.assign(cleaned->View());
        // Runs after the project folder is removed, so the folder must be written with the same
        // separators as the trace to be found.
        for (char16_t& unit : line)
            if (unit == u'\\')
                unit = u'/';
        // Turns "Game.Player:Hit () in: Assets/Player.cs:12" into "Game.Player:Hit () (at
        // Assets/Player.cs:12)", the form FormatStackTrace writes. Searching from the end picks
        // the last marker in the line.
        const size_t in = line.rfind(kInMarker);
        if (in != std::u16string::npos)
        {
            line.erase(in, 5);
            line.insert(in, kLocationOpen);
            line.append(kListClose);
        }
        builder += line;
        builder += kLineEnd;
    }
    return Moxtar::NewString(builder);
}

namespace
{
// The runtime finds the methods by these strings, so renaming a C++ method leaves its registered
// name as it was. ProjectFolder is not registered.
const auto s_StackTraceUtility =
    Moxtar::ClassBuilder<StackTraceUtility>("OrvexEngine.dll", "OrvexEngine", "StackTraceUtility")
        .StaticField("s_ProjectFolder", &StackTraceUtility::s_ProjectFolder, Moxtar::kFieldPrivate)
        .Method<&StackTraceUtility::SetProjectFolder>("SetProjectFolder")
        .Method<&StackTraceUtility::ExtractStackTrace>("ExtractStackTrace")
        .Method<&StackTraceUtility::FormatStackTrace>("FormatStackTrace")
        .Method<&StackTraceUtility::IsSystemFrame>("IsSystemFrame")
        .Method<&StackTraceUtility::ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal")
        .Method<&StackTraceUtility::ExceptionToString>("ExceptionToString")
        .Method<&StackTraceUtility::PostprocessStacktrace>("PostprocessStacktrace");
} // namespace
} // namespace OrvexEngine
