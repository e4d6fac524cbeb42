/*
 * Builds the table of GL function pointers that the device calls through. The ES headers and the
 * extern "C" block supply a prototype for each name, four X-macro lists say which names get a
 * slot, and the struct at the end expands those lists into typed pointers that start out null.
 * GLDispatchGLES holds one such table as its member gl, and its LoadEntryPoints must run before a
 * slot is called. A slot can still be null after loading, so code that uses an optional function
 * has to test its slot or a capability first. Adding a function takes a visible prototype and one
 * line in exactly one list.
 */
#pragma once

// Prototypes are declared only so that each slot takes the exact type of its
// function; nothing here links against them.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES3/gl32.h>
// The extension header needs the core one first.
#include <GLES2/gl2ext.h>

// Functions of desktop contexts (direct state access, the desktop-only
// state calls and timer queries), which the OpenGL ES headers lack. Four
// names of the table (glTextureParameteriiv, glTextureParameteriuiv,
// glGetTextureLevelParameteriiv/iuiv) and glClearNamedFramebufferi match no
// driver export: their slots are looked up like the others and stay null.
extern "C"
{
    // Sets the tessellation levels used when a program has an evaluation shader but no control
    // shader. The pname decides how many floats are read: four for the outer levels, two for the
    // inner ones, so the array must be at least that long. Its slot is in the late list, not the
    // direct-state-access list, because it names no object.
    GL_APICALL void GL_APIENTRY glPatchParameterfv(GLenum pname, const GLfloat* values);
    // Makes texture objects whose target is fixed at once. A name from glGenTextures becomes a
    // texture only at its first glBindTexture, and the named texture calls below fail on it until
    // then; names from here can go straight to glTextureStorage2D or glTextureParameteri.
    GL_APICALL void GL_APIENTRY glCreateTextures(GLenum target, GLsizei n, GLuint* textures);
    // Takes the plain unit index, so unit 3 is passed as 3, where glActiveTexture wants
    // GL_TEXTURE0 + 3. The texture goes to the target it was created with and the active unit
    // stays as it was. Texture 0 clears the unit's targets. A cache of bindings such as m_Textures
    // does not see this call, so whoever makes it must update the cached entry too.
    GL_APICALL void GL_APIENTRY glBindTextureUnit(GLuint unit, GLuint texture);
    // Allocates all levels in one go and makes the storage immutable: size, format and level count
    // cannot change afterwards, only the contents. internalformat has to be a sized format such as
    // GL_RGBA8; an unsized one such as GL_RGBA is an error.
    GL_APICALL void GL_APIENTRY glTextureStorage1D(GLuint texture, GLsizei levels, GLenum internalformat,
                                                   GLsizei width);
    // The level count may not exceed the full chain of the larger side. A 256 x 128 texture allows
    // 9 levels, from 256 x 128 down to 1 x 1, and asking for 10 fails without allocating anything.
    // Cube maps are allocated here too, with one call covering all six faces.
    GL_APICALL void GL_APIENTRY glTextureStorage2D(GLuint texture, GLsizei levels, GLenum internalformat, GLsizei width,
                                                   GLsizei height);
    // Multisampled textures have a single level, so samples stands where the other storage calls
    // take levels. Textures attached to one framebuffer must agree on fixedsamplelocations, and it
    // has to be GL_TRUE when renderbuffers are attached beside them, or the framebuffer is
    // incomplete.
    GL_APICALL void GL_APIENTRY glTextureStorage2DMultisample(GLuint texture, GLsizei samples, GLenum internalformat,
                                                              GLsizei width, GLsizei height,
                                                              GLboolean fixedsamplelocations);
    // For a 3D texture depth is the number of slices and halves from level to level; for a 2D
    // array it is the number of layers and stays the same. A 64 x 64 x 16 volume therefore has a
    // level 1 of 32 x 32 x 8, while an array of 16 layers keeps 16.
    GL_APICALL void GL_APIENTRY glTextureStorage3D(GLuint texture, GLsizei levels, GLenum internalformat, GLsizei width,
                                                   GLsizei height, GLsizei depth);
    // Here depth counts the layers of a multisampled 2D array; there are no multisampled volumes.
    // As with the 2D form there is one level only, and the storage cannot be resized afterwards.
    GL_APICALL void GL_APIENTRY glTextureStorage3DMultisample(GLuint texture, GLsizei samples, GLenum internalformat,
                                                              GLsizei width, GLsizei height, GLsizei depth,
                                                              GLboolean fixedsamplelocations);
    // Writes into storage that must already exist, and xoffset + width must stay inside the level.
    // The pixels pointer is read as a byte offset instead while a buffer is bound to
    // GL_PIXEL_UNPACK_BUFFER, so a leftover binding there changes what a client pointer means.
    GL_APICALL void GL_APIENTRY glTextureSubImage1D(GLuint texture, GLint level, GLint xoffset, GLsizei width,
                                                    GLenum format, GLenum type, const void* pixels);
    // Rows are read with the current unpack alignment, 4 by default. An RGB8 image 5 pixels wide
    // has 15 bytes a row but is read at 16 bytes a row unless glPixelStorei sets the alignment to
    // 1. No unit's binding is touched, unlike glTexSubImage2D, which writes to whatever the active
    // unit has bound.
    GL_APICALL void GL_APIENTRY glTextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                    GLsizei width, GLsizei height, GLenum format, GLenum type,
                                                    const void* pixels);
    // Also the way to fill one face of a cube map by name: there is no face target here, so
    // zoffset picks the face, 0 for positive X up to 5 for negative Z, with depth 1. For arrays
    // zoffset is the first layer.
    GL_APICALL void GL_APIENTRY glTextureSubImage3D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                    GLint zoffset, GLsizei width, GLsizei height, GLsizei depth,
                                                    GLenum format, GLenum type, const void* pixels);
    // Makes a buffer's memory readable as a buffer texture, without copying it: later writes to
    // the buffer show up in the texture. The texture must have been created with the
    // GL_TEXTURE_BUFFER target, and internalformat sets how bytes become texels. Buffer 0 detaches
    // the current one.
    GL_APICALL void GL_APIENTRY glTextureBuffer(GLuint texture, GLenum internalformat, GLuint buffer);
    // Exposes only part of the buffer. The offset must be a multiple of the context's
    // GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT and size must be above 0. With an alignment of 256, data
    // starting at byte 300 cannot be attached directly; it has to be placed at 512 instead.
    GL_APICALL void GL_APIENTRY glTextureBufferRange(GLuint texture, GLenum internalformat, GLuint buffer,
                                                     GLintptr offset, GLsizeiptr size);
    // Sets one integer or enum parameter, such as a filter or a wrap mode, on the texture itself.
    // A sampler object bound to the unit overrides the texture's sampling parameters, so a filter
    // set here has no visible effect there.
    GL_APICALL void GL_APIENTRY glTextureParameteri(GLuint texture, GLenum pname, GLint param);
    // Reads as many integers as pname calls for: one for most parameters, four for the border
    // colour or for GL_TEXTURE_SWIZZLE_RGBA. Passing the address of a single GLint with one of the
    // four-value names reads past it.
    GL_APICALL void GL_APIENTRY glTextureParameteriv(GLuint texture, GLenum pname, const GLint* param);
    // The slot table takes its pointer types from these declarations, so this one and the three
    // others that match no export have to stay as long as their names are in the list. A null slot
    // must not be called.
    GL_APICALL void GL_APIENTRY glTextureParameteriiv(GLuint texture, GLenum pname, const GLint* params);
    GL_APICALL void GL_APIENTRY glTextureParameteriuiv(GLuint texture, GLenum pname, const GLuint* params);
    // For parameters with fractions, such as the LOD bias, the LOD limits or the maximum
    // anisotropy. Passing a LOD limit through the integer form would lose the fraction, for
    // example 2.5 would become 2.
    GL_APICALL void GL_APIENTRY glTextureParameterf(GLuint texture, GLenum pname, GLfloat param);
    // The border colour set through this form keeps its float values. The glTextureParameteriv
    // form instead treats the four integers as normalized, so a 1 there is nearly 0 and not full
    // intensity.
    GL_APICALL void GL_APIENTRY glTextureParameterfv(GLuint texture, GLenum pname, const GLfloat* param);
    // The format must be the compressed format the storage was made with, since the data is copied
    // without conversion. imageSize must equal the size that follows from the format and the
    // width, or the call fails.
    GL_APICALL void GL_APIENTRY glCompressedTextureSubImage1D(GLuint texture, GLint level, GLint xoffset, GLsizei width,
                                                              GLenum format, GLsizei imageSize, const void* data);
    // For a block format the offsets must fall on block borders, and the size must be whole blocks
    // unless the rectangle reaches the level's edge. With 4 x 4 blocks of 8 bytes, 16 x 16 texels
    // are 16 blocks, so imageSize is 128; a 2 x 2 level still takes one whole block of 8 bytes.
    GL_APICALL void GL_APIENTRY glCompressedTextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                              GLsizei width, GLsizei height, GLenum format,
                                                              GLsizei imageSize, const void* data);
    // imageSize covers all depth layers together: three layers of 128 bytes each take 384. A cube
    // map's faces are reached through zoffset here as well.
    GL_APICALL void GL_APIENTRY glCompressedTextureSubImage3D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                              GLint zoffset, GLsizei width, GLsizei height,
                                                              GLsizei depth, GLenum format, GLsizei imageSize,
                                                              const void* data);
    // Copies from the read framebuffer's current read buffer, so although the destination is
    // named, the source still depends on which framebuffer is bound for reading. x and y are the
    // lower left corner of the source in window coordinates.
    GL_APICALL void GL_APIENTRY glCopyTextureSubImage1D(GLuint texture, GLint level, GLint xoffset, GLint x, GLint y,
                                                        GLsizei width);
    // The source rectangle starts at x, y of the bound read framebuffer and has the same size as
    // the destination, with no scaling. A multisampled read framebuffer is an error, so it has to
    // be resolved by a blit first.
    GL_APICALL void GL_APIENTRY glCopyTextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                        GLint x, GLint y, GLsizei width, GLsizei height);
    // Writes one slice or layer, the one zoffset names, since a framebuffer read yields a flat
    // rectangle. Filling several layers takes one call for each.
    GL_APICALL void GL_APIENTRY glCopyTextureSubImage3D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                        GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height);
    // Rebuilds the levels above the base level from the base level, so it has to follow the last
    // write to the base. With immutable storage it fills only the levels that were allocated: a
    // 256 x 256 texture made with 4 levels gets 128, 64 and 32 and nothing smaller. The class's
    // GenerateMipmaps covers the same job.
    GL_APICALL void GL_APIENTRY glGenerateTextureMipmap(GLuint texture);
    // Hands back the stored blocks without decoding them. bufSize is the room at pixels in bytes;
    // when the level needs more, GL raises an error and does not write past the end. The size
    // needed can be read first with glGetTextureLevelParameteriv.
    GL_APICALL void GL_APIENTRY glGetCompressedTextureImage(GLuint texture, GLint level, GLsizei bufSize, void* pixels);
    // Reads a whole level, converted to format and type; for an array or a cube map that means all
    // layers or faces at once. An RGBA8 cube map level of 64 x 64 needs 64 * 64 * 4 * 6 = 98304
    // bytes in bufSize. The pack alignment applies to the rows, and the call waits for pending
    // rendering into the texture.
    GL_APICALL void GL_APIENTRY glGetTextureImage(GLuint texture, GLint level, GLenum format, GLenum type,
                                                  GLsizei bufSize, void* pixels);
    // Level queries differ from the texture parameter queries further down: they answer about one
    // mip level, such as its width or its component sizes, and not about sampling state.
    GL_APICALL void GL_APIENTRY glGetTextureLevelParameterfv(GLuint texture, GLint level, GLenum pname,
                                                             GLfloat* params);
    // The width, height and internal format of one level come back as integers. For a texture of
    // 256 x 128 with a full chain, the width at level 3 is 32 and the height 16.
    GL_APICALL void GL_APIENTRY glGetTextureLevelParameteriv(GLuint texture, GLint level, GLenum pname, GLint* params);
    GL_APICALL void GL_APIENTRY glGetTextureLevelParameteriiv(GLuint texture, GLint level, GLenum pname, GLint* params);
    GL_APICALL void GL_APIENTRY glGetTextureLevelParameteriuiv(GLuint texture, GLint level, GLenum pname,
                                                               GLuint* params);
    // Reads back sampling state in floats. Like other queries it forces the driver to answer at
    // once, which can make the CPU wait in threaded drivers, so it belongs in setup and
    // diagnostics and not in a draw loop.
    GL_APICALL void GL_APIENTRY glGetTextureParameterfv(GLuint texture, GLenum pname, GLfloat* params);
    // Returns as many integers as pname has values, so params needs room for four when a colour or
    // the combined swizzle is asked for.
    GL_APICALL void GL_APIENTRY glGetTextureParameteriv(GLuint texture, GLenum pname, GLint* params);
    // Takes opposite corners, not a size as BlitFramebuffer of the class does: x 16 with width 64
    // becomes srcX0 16 and srcX1 80. Swapping the two corners on one side mirrors the image. With
    // depth or stencil in the mask the filter must be GL_NEAREST. Both framebuffers are named, so
    // the draw and read bindings stay as they are, while the scissor still cuts the destination.
    GL_APICALL void GL_APIENTRY glBlitNamedFramebuffer(GLuint readFramebuffer, GLuint drawFramebuffer, GLint srcX0,
                                                       GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
                                                       GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter);
    GL_APICALL void GL_APIENTRY glClearNamedFramebufferi(GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                                         GLfloat depth, GLint stencil);
    // For GL_COLOR, drawbuffer is an index into the framebuffer's draw-buffer list, not an
    // attachment number, and value points to four floats. For GL_DEPTH it must be 0 and one float
    // is read. The clear colour and clear depth that glClearColor and glClearDepthf keep are
    // neither used nor changed.
    GL_APICALL void GL_APIENTRY glClearNamedFramebufferfv(GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                                          const GLfloat* value);
    // Meant for signed integer colour buffers, with four values, and for GL_STENCIL, with one
    // value and drawbuffer 0. Using it on a float or normalized colour buffer leaves that buffer's
    // contents undefined, so the form has to follow the attachment's format.
    GL_APICALL void GL_APIENTRY glClearNamedFramebufferiv(GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                                          const GLint* value);
    // The form for unsigned integer colour buffers; it accepts GL_COLOR only, so a stencil clear
    // goes through the iv form. As with the others, the scissor and the write masks still apply.
    GL_APICALL void GL_APIENTRY glClearNamedFramebufferuiv(GLuint framebuffer, GLenum buffer, GLint drawbuffer,
                                                           const GLuint* value);
    // The target matters only for framebuffer 0, where it chooses between the default draw and
    // read framebuffers. The result is GL_FRAMEBUFFER_COMPLETE or the reason for a failure, and 0
    // when the call itself was in error, so a test should compare with the complete value and not
    // merely with 0.
    GL_APICALL GLenum GL_APIENTRY glCheckNamedFramebufferStatus(GLuint framebuffer, GLenum target);
    // Answers about the framebuffer as a whole, such as its default size or, on desktop contexts,
    // its sample count, where the attachment query below answers about one attachment.
    GL_APICALL void GL_APIENTRY glGetNamedFramebufferParameteriv(GLuint framebuffer, GLenum pname, GLint* param);
    // Bit depths asked for here belong to one attachment point. Ask for
    // GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE first: when it is GL_NONE nothing is attached, and
    // most other queries on that point are errors.
    GL_APICALL void GL_APIENTRY glGetNamedFramebufferAttachmentParameteriv(GLuint framebuffer, GLenum attachment,
                                                                           GLenum pname, GLint* params);
    // Declares the listed contents no longer needed, which saves a tiled GPU from writing them
    // back to memory. They are undefined afterwards, so it must come after the last read,
    // including a resolve that uses them as source. Framebuffer 0 takes names such as GL_COLOR and
    // GL_DEPTH, framebuffer objects take GL_COLOR_ATTACHMENT0 and the like.
    GL_APICALL void GL_APIENTRY glInvalidateNamedFramebufferData(GLuint framebuffer, GLsizei numAttachments,
                                                                 const GLenum* attachments);
    // Gives up only the rectangle, with x and y at its lower left corner. Pixels outside it keep
    // their values, so it suits a pass that redraws just part of the target.
    GL_APICALL void GL_APIENTRY glInvalidateNamedFramebufferSubData(GLuint framebuffer, GLsizei numAttachments,
                                                                    const GLenum* attachments, GLint x, GLint y,
                                                                    GLsizei width, GLsizei height);
    // Sets the one buffer that fragment output 0 writes to; GL_NONE turns colour writes off, as a
    // depth-only framebuffer needs. The choice is stored in the framebuffer and not in the
    // context, so it lasts across binds.
    GL_APICALL void GL_APIENTRY glNamedFramebufferDrawBuffer(GLuint framebuffer, GLenum buf);
    // Entry i of bufs receives fragment output i. With GL_COLOR_ATTACHMENT0, GL_NONE,
    // GL_COLOR_ATTACHMENT2, output 1 is dropped and output 2 goes to attachment 2. Outputs from n
    // upward are dropped too, and apart from GL_NONE a buffer may appear only once.
    GL_APICALL void GL_APIENTRY glNamedFramebufferDrawBuffers(GLuint framebuffer, GLsizei n, const GLenum* bufs);
    // Sets defaults such as width, height and samples that a framebuffer without attachments
    // renders with. Once something is attached, the attachments decide and these values have no
    // effect.
    GL_APICALL void GL_APIENTRY glNamedFramebufferParameteri(GLuint framebuffer, GLenum pname, GLint param);
    // Chooses the colour buffer that reads, copies and blits take from this framebuffer. It is
    // separate from the draw buffers, so changing which attachment is drawn to does not change
    // which one is read.
    GL_APICALL void GL_APIENTRY glNamedFramebufferReadBuffer(GLuint framebuffer, GLenum src);
    // renderbuffertarget must be GL_RENDERBUFFER. Renderbuffer 0 detaches what is there.
    // GL_DEPTH_STENCIL_ATTACHMENT fills the depth and the stencil point with the same object,
    // which needs a packed depth-stencil format.
    GL_APICALL void GL_APIENTRY glNamedFramebufferRenderbuffer(GLuint framebuffer, GLenum attachment,
                                                               GLenum renderbuffertarget, GLuint renderbuffer);
    // Attaches the whole level. For a 3D, array or cube map texture that makes a layered
    // attachment, in which a geometry shader selects the layer and a clear hits all of them.
    // Texture 0 detaches.
    GL_APICALL void GL_APIENTRY glNamedFramebufferTexture(GLuint framebuffer, GLenum attachment, GLuint texture,
                                                          GLint level);
    // Attaches a single layer, slice or cube face, so ordinary drawing and clearing touch just
    // that one. For a cube map the layer is the face, 0 to 5.
    GL_APICALL void GL_APIENTRY glNamedFramebufferTextureLayer(GLuint framebuffer, GLenum attachment, GLuint texture,
                                                               GLint level, GLint layer);
    // The buffers exist as objects at once, with size 0. Names from glGenBuffers must be bound
    // before glNamedBufferData or another core named call accepts them, so the two ways of making
    // names cannot be mixed freely.
    GL_APICALL void GL_APIENTRY glCreateBuffers(GLsizei n, GLuint* buffers);
    // Repeats one element over the whole buffer: data points to a single value described by format
    // and type, converted to internalformat. A null data fills the buffer with zeros.
    GL_APICALL void GL_APIENTRY glClearNamedBufferData(GLuint buffer, GLenum internalformat, GLenum format, GLenum type,
                                                       const void* data);
    // Offset and size must both be multiples of the element size that internalformat implies. With
    // GL_R32UI, 4 bytes each, offset 8 and size 64 set 16 elements, numbers 2 to 17; an offset of
    // 6 is an error. The range must lie inside the buffer and must not overlap a mapped part
    // unless the mapping is persistent.
    GL_APICALL void GL_APIENTRY glClearNamedBufferSubData(GLuint buffer, GLenum internalformat, GLintptr offset,
                                                          GLsizeiptr size, GLenum format, GLenum type,
                                                          const void* data);
    // Fixes the size for the buffer's lifetime: a second call or a glNamedBufferData on the same
    // buffer fails, and size must be above 0. The flags decide what stays possible:
    // glNamedBufferSubData needs GL_DYNAMIC_STORAGE_BIT, and a mapping can only ask for access
    // that was granted here.
    GL_APICALL void GL_APIENTRY glNamedBufferStorage(GLuint buffer, GLsizeiptr size, const void* data,
                                                     GLbitfield flags);
    // Replaces the old store with a new one, even when the size is the same, so earlier contents
    // are lost. A null data leaves the new contents undefined. Giving the buffer a fresh store
    // before rewriting it lets the driver keep the old one for draws still in flight and avoids a
    // wait.
    GL_APICALL void GL_APIENTRY glNamedBufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum usage);
    // Overwrites part of the existing store; offset + size must not pass its end, so the buffer
    // never grows here. Draws issued earlier still see the old bytes, because GL keeps the order
    // of commands.
    GL_APICALL void GL_APIENTRY glNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
    // Source and destination may be the same buffer as long as the ranges do not overlap: 64 bytes
    // from 0 to 64 are fine, from 0 to 32 are an error. Needs neither of the copy-read and
    // copy-write bindings that the class's CopyBuffer uses.
    GL_APICALL void GL_APIENTRY glCopyNamedBufferSubData(GLuint readBuffer, GLuint writeBuffer, GLintptr readOffset,
                                                         GLintptr writeOffset, GLsizeiptr size);
    // The offset counts from the start of the mapped range, not of the buffer. With a mapping that
    // begins at byte 256, bytes written at buffer position 320 are flushed with offset 64. It is
    // valid only for a mapping made with GL_MAP_FLUSH_EXPLICIT_BIT, and there it has to come
    // before the unmap or the writes may be lost.
    GL_APICALL void GL_APIENTRY glFlushMappedNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length);
    // The access here is an enum such as GL_WRITE_ONLY, while the range form below takes a mask of
    // GL_MAP_ bits. GLenum and GLbitfield are the same C++ type, so swapping the two compiles and
    // fails only at run time.
    GL_APICALL void* GL_APIENTRY glMapNamedBuffer(GLuint buffer, GLenum access);
    // Returns the address of byte offset itself, so the caller indexes from 0. length must be
    // above 0 and the mask must hold at least the read or the write bit. The result is null on
    // failure and has to be tested before use. GL_MAP_UNSYNCHRONIZED_BIT drops the wait for the
    // GPU, and the caller then has to keep off ranges still in use.
    GL_APICALL void* GL_APIENTRY glMapNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length,
                                                       GLbitfield access);
    // Ends the mapping, after which the pointer is invalid. GL_FALSE says the contents were lost
    // while mapped, for example on a display change, and the data must then be uploaded again.
    // Unless the mapping is persistent, the buffer cannot be used by draws before this call.
    GL_APICALL GLboolean GL_APIENTRY glUnmapNamedBuffer(GLuint buffer);
    // Copies buffer contents back to memory and waits for the GPU work that writes them. ES
    // contexts have no such call and read through glMapBufferRange with GL_MAP_READ_BIT instead.
    GL_APICALL void GL_APIENTRY glGetNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, void* data);
    // The 64-bit form for sizes, offsets and lengths. A buffer of 3 GiB is 3221225472 bytes, above
    // the 2147483647 that a GLint holds, so the plain iv form cannot report it.
    GL_APICALL void GL_APIENTRY glGetNamedBufferParameteri64v(GLuint buffer, GLenum pname, GLint64* params);
    // Enough for usage, access and mapped state, and for sizes below 2 GiB. Buffers that may be
    // larger should be asked through the i64v form.
    GL_APICALL void GL_APIENTRY glGetNamedBufferParameteriv(GLuint buffer, GLenum pname, GLint* params);
    // Gives the current mapping's address for GL_BUFFER_MAP_POINTER, and null when the buffer is
    // not mapped. It does not create a mapping.
    GL_APICALL void GL_APIENTRY glGetNamedBufferPointerv(GLuint buffer, GLenum pname, void** params);
    // As with buffers, these objects exist without a first bind, so the storage calls below work
    // on them straight away and the context's renderbuffer binding is left alone.
    GL_APICALL void GL_APIENTRY glCreateRenderbuffers(GLsizei n, GLuint* renderbuffers);
    // Allocates single-sampled storage, and discards the old image when called again. A
    // framebuffer that has the renderbuffer attached must be checked for completeness again, since
    // size and format may have changed.
    GL_APICALL void GL_APIENTRY glNamedRenderbufferStorage(GLuint renderbuffer, GLenum internalformat, GLsizei width,
                                                           GLsizei height);
    // samples is a minimum: the driver may give more, for example 4 when 3 are asked for, and the
    // real count is read with glGetNamedRenderbufferParameteriv. A count of 0 gives single-sampled
    // storage, and one above the format's maximum is an error. All attachments of one framebuffer
    // need matching counts.
    GL_APICALL void GL_APIENTRY glNamedRenderbufferStorageMultisample(GLuint renderbuffer, GLsizei samples,
                                                                      GLenum internalformat, GLsizei width,
                                                                      GLsizei height);
    // Reports the size, format, bit depths and sample count that storage was really given, which
    // may be higher than what was requested.
    GL_APICALL void GL_APIENTRY glGetNamedRenderbufferParameteriv(GLuint renderbuffer, GLenum pname, GLint* params);
    // Creates pipeline objects at once, where generated names become objects on first bind. A
    // pipeline is used only while no program is set with glUseProgram, because a current program
    // takes precedence.
    GL_APICALL void GL_APIENTRY glCreateProgramPipelines(GLsizei n, GLuint* pipelines);
    // Fixes the query's target when it is created; a query from glGenQueries takes its target at
    // first use instead. A query made for GL_TIMESTAMP is meant for glQueryCounter and cannot be
    // used with glBeginQuery.
    GL_APICALL void GL_APIENTRY glCreateQueries(GLenum target, GLsizei n, GLuint* ids);
    // New samplers start with the default state, whose minification filter uses mipmaps. A texture
    // with only level 0 is then incomplete and samples as black unless the filter is changed or
    // the texture's maximum level is set to 0.
    GL_APICALL void GL_APIENTRY glCreateSamplers(GLsizei n, GLuint* samplers);
    // The objects hold the buffer bindings that capture uses, so switching objects switches all
    // capture buffers together.
    GL_APICALL void GL_APIENTRY glCreateTransformFeedbacks(GLsizei n, GLuint* ids);
    // Attaches the whole buffer at a capture binding point, without binding the transform feedback
    // object. An xfb of 0 names the default object. It must not be changed while that object is
    // capturing.
    GL_APICALL void GL_APIENTRY glTransformFeedbackBufferBase(GLuint xfb, GLuint index, GLuint buffer);
    // Limits capture to a part of the buffer. Offset and size must be multiples of 4 and size
    // above 0. When a primitive no longer fits, it is not written, so a range of 100 bytes holds
    // two triangles of 12-byte vertices, 72 bytes, and not a third.
    GL_APICALL void GL_APIENTRY glTransformFeedbackBufferRange(GLuint xfb, GLuint index, GLuint buffer, GLintptr offset,
                                                               GLsizeiptr size);
    // For the start and the size of the range at a binding point, which are 64-bit because buffer
    // offsets may exceed what a GLint holds.
    GL_APICALL void GL_APIENTRY glGetTransformFeedbacki64_v(GLuint xfb, GLenum pname, GLuint index, GLint64* param);
    // Asks for the buffer bound at one index. Start and size of its range come from the i64 form
    // above, so reading back a full binding takes both.
    GL_APICALL void GL_APIENTRY glGetTransformFeedbacki_v(GLuint xfb, GLenum pname, GLuint index, GLint* param);
    // Asks about the object as a whole, namely whether it is active or paused, and so takes no
    // index.
    GL_APICALL void GL_APIENTRY glGetTransformFeedbackiv(GLuint xfb, GLenum pname, GLint* param);
    // Makes vertex array objects that the calls below can edit unbound. Editing unbound objects
    // leaves the bound vertex array, and with it the element buffer in use, undisturbed.
    GL_APICALL void GL_APIENTRY glCreateVertexArrays(GLsizei n, GLuint* arrays);
    // A disabled attribute no longer reads its buffer; the shader gets the constant set by
    // glVertexAttrib4f instead. Since the switch is stored in the named object, a cached mask such
    // as m_EnabledAttributes stays right only if the object is not the bound one or the mask is
    // updated too.
    GL_APICALL void GL_APIENTRY glDisableVertexArrayAttrib(GLuint vaobj, GLuint index);
    // An enabled attribute reads its buffer on draws, so its binding point needs a buffer that
    // covers the vertices drawn before the object is used. New vertex arrays start with every
    // attribute disabled.
    GL_APICALL void GL_APIENTRY glEnableVertexArrayAttrib(GLuint vaobj, GLuint index);
    // Returns a binding point's buffer offset. It is 64-bit, in line with the GLintptr that
    // glVertexArrayVertexBuffer takes.
    GL_APICALL void GL_APIENTRY glGetVertexArrayIndexed64iv(GLuint vaobj, GLuint index, GLenum pname, GLint64* param);
    // Reads one attribute's settings, such as whether it is enabled, its component count and its
    // type.
    GL_APICALL void GL_APIENTRY glGetVertexArrayIndexediv(GLuint vaobj, GLuint index, GLenum pname, GLint* param);
    // Takes no index because it reads what the vertex array holds once, which is its element
    // buffer.
    GL_APICALL void GL_APIENTRY glGetVertexArrayiv(GLuint vaobj, GLenum pname, GLint* param);
    // Separates what an attribute looks like from where it comes from. Several attributes can
    // share a binding point: with position, normal and texture coordinate all on binding 0, one
    // glVertexArrayVertexBuffer moves all three to another buffer.
    GL_APICALL void GL_APIENTRY glVertexArrayAttribBinding(GLuint vaobj, GLuint attribindex, GLuint bindingindex);
    // relativeoffset counts from the start of the vertex, and the buffer's own offset is added to
    // it. Position and normal of 12 bytes each, then 8 bytes of coordinates, give offsets 0, 12
    // and 24 with a stride of 32. With normalized set, an unsigned byte of 255 arrives as 1.0,
    // without it as 255.0. In both cases the shader must declare a float input.
    GL_APICALL void GL_APIENTRY glVertexArrayAttribFormat(GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                                          GLboolean normalized, GLuint relativeoffset);
    // Keeps integers as integers for shader inputs of type int or uint, such as bone indices, and
    // accepts integer types only. Feeding such an input through the float form above gives
    // undefined values. It belongs with kGLAttribInteger, as glVertexAttribIPointer does on the
    // bound vertex array.
    GL_APICALL void GL_APIENTRY glVertexArrayAttribIFormat(GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                                           GLuint relativeoffset);
    // For inputs of 64-bit floats, with GL_DOUBLE as the only type. The attribute kinds of
    // GLVertexAttributeKindGLES have no counterpart for it.
    GL_APICALL void GL_APIENTRY glVertexArrayAttribLFormat(GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                                           GLuint relativeoffset);
    // With divisor 0 the binding advances once for each vertex, with n it advances once every n
    // instances. A divisor of 2 over 6 instances reads elements 0, 0, 1, 1, 2, 2. It applies to
    // all attributes on that binding point.
    GL_APICALL void GL_APIENTRY glVertexArrayBindingDivisor(GLuint vaobj, GLuint bindingindex, GLuint divisor);
    // The element buffer is part of the vertex array, not of the context. Binding another vertex
    // array therefore changes the index buffer as well, and a cached element binding has to
    // follow. Buffer 0 detaches it.
    GL_APICALL void GL_APIENTRY glVertexArrayElementBuffer(GLuint vaobj, GLuint buffer);
    // Stride is taken literally: 0 makes every vertex read the same element, whereas
    // glVertexAttribPointer takes 0 to mean tightly packed. Vertex v of an attribute starts at
    // offset + v * stride + relativeoffset; with offset 256, stride 32 and relativeoffset 12,
    // vertex 2 starts at byte 332.
    GL_APICALL void GL_APIENTRY glVertexArrayVertexBuffer(GLuint vaobj, GLuint bindingindex, GLuint buffer,
                                                          GLintptr offset, GLsizei stride);
    // Sets count binding points from first on in one call. The three arrays run in parallel and
    // need count entries each. A null buffers resets those binding points to no buffer and ignores
    // the other two arrays.
    GL_APICALL void GL_APIENTRY glVertexArrayVertexBuffers(GLuint vaobj, GLuint first, GLsizei count,
                                                           const GLuint* buffers, const GLintptr* offsets,
                                                           const GLsizei* strides);
    // Records the GPU time at which all earlier commands have finished, with GL_TIMESTAMP as the
    // target. Two of these around a span give its duration by subtraction, and unlike begin and
    // end pairs such spans may nest or overlap.
    GL_APICALL void GL_APIENTRY glQueryCounter(GLuint id, GLenum target);
    // Results are in nanoseconds, and 32 bits would wrap after about 4.29 seconds, so time stamps
    // need this form. Asking for GL_QUERY_RESULT waits until the GPU gets there; asking for
    // GL_QUERY_RESULT_AVAILABLE first avoids the wait.
    GL_APICALL void GL_APIENTRY glGetQueryObjectui64v(GLuint id, GLenum pname, GLuint64* params);
    // The one-buffer form that the class's DrawBuffers uses on desktop contexts when count is 1.
    // It acts on the bound draw framebuffer, so the bind has to come first. ES contexts offer only
    // glDrawBuffers.
    GL_APICALL void GL_APIENTRY glDrawBuffer(GLenum buf);
    // SetWireframe relies on this slot, and ES contexts have no such function. Desktop core
    // contexts accept only GL_FRONT_AND_BACK for face, so front and back faces cannot have
    // different modes.
    GL_APICALL void GL_APIENTRY glPolygonMode(GLenum face, GLenum mode);
    // Takes a double, while the ES function glClearDepthf takes a float. The two have separate
    // slots because a pointer to one cannot be called with the other's argument type. The value is
    // clamped to 0 to 1 and stays in the context until it is set again.
    GL_APICALL void GL_APIENTRY glClearDepth(double depth);
}

// Every OpenGL ES function the device calls, as X(slot): the slot takes the
// type of the function of the same name. Extension variants of a function
// are stored into its slot when they are loaded (GLDispatchGLES.cpp).
#define ORVEX_GLES_CORE_ENTRY_POINTS(X)                                                                                \
    X(glActiveTexture)                                                                                                 \
    X(glAttachShader)                                                                                                  \
    X(glBindAttribLocation)                                                                                            \
    X(glBindBuffer)                                                                                                    \
    X(glBindFramebuffer)                                                                                               \
    X(glBindRenderbuffer)                                                                                              \
    X(glBindTexture)                                                                                                   \
    X(glBlendEquation)                                                                                                 \
    X(glBlendEquationSeparate)                                                                                         \
    X(glBlendFuncSeparate)                                                                                             \
    X(glBufferData)                                                                                                    \
    X(glBufferSubData)                                                                                                 \
    X(glCheckFramebufferStatus)                                                                                        \
    X(glClear)                                                                                                         \
    X(glClearColor)                                                                                                    \
    X(glClearDepthf)                                                                                                   \
    X(glClearStencil)                                                                                                  \
    X(glColorMask)                                                                                                     \
    X(glCompileShader)                                                                                                 \
    X(glCompressedTexImage2D)                                                                                          \
    X(glCompressedTexSubImage2D)                                                                                       \
    X(glCopyTexImage2D)                                                                                                \
    X(glCopyTexSubImage2D)                                                                                             \
    X(glCreateProgram)                                                                                                 \
    X(glCreateShader)                                                                                                  \
    X(glCullFace)                                                                                                      \
    X(glDeleteBuffers)                                                                                                 \
    X(glDeleteFramebuffers)                                                                                            \
    X(glDeleteProgram)                                                                                                 \
    X(glDeleteRenderbuffers)                                                                                           \
    X(glDeleteShader)                                                                                                  \
    X(glDeleteTextures)                                                                                                \
    X(glDepthFunc)                                                                                                     \
    X(glDepthMask)                                                                                                     \
    X(glDisable)                                                                                                       \
    X(glDisableVertexAttribArray)                                                                                      \
    X(glDrawArrays)                                                                                                    \
    X(glDrawElements)                                                                                                  \
    X(glIsEnabled)                                                                                                     \
    X(glEnable)                                                                                                        \
    X(glEnableVertexAttribArray)                                                                                       \
    X(glFinish)                                                                                                        \
    X(glFlush)                                                                                                         \
    X(glFramebufferRenderbuffer)                                                                                       \
    X(glFramebufferTexture2D)                                                                                          \
    X(glFrontFace)                                                                                                     \
    X(glGenBuffers)                                                                                                    \
    X(glGenerateMipmap)                                                                                                \
    X(glGenFramebuffers)                                                                                               \
    X(glGenRenderbuffers)                                                                                              \
    X(glGenTextures)                                                                                                   \
    X(glGetActiveAttrib)                                                                                               \
    X(glGetActiveUniform)                                                                                              \
    X(glGetAttribLocation)                                                                                             \
    X(glGetError)                                                                                                      \
    X(glGetFramebufferAttachmentParameteriv)                                                                           \
    X(glGetIntegerv)                                                                                                   \
    X(glGetProgramiv)                                                                                                  \
    X(glGetProgramInfoLog)                                                                                             \
    X(glValidateProgram)                                                                                               \
    X(glGetShaderiv)                                                                                                   \
    X(glGetShaderSource)                                                                                               \
    X(glGetShaderInfoLog)                                                                                              \
    X(glGetString)                                                                                                     \
    X(glGetTexParameteriv)                                                                                             \
    X(glGetUniformiv)                                                                                                  \
    X(glGetUniformLocation)                                                                                            \
    X(glGetVertexAttribfv)                                                                                             \
    X(glGetVertexAttribiv)                                                                                             \
    X(glGetVertexAttribPointerv)                                                                                       \
    X(glLinkProgram)                                                                                                   \
    X(glPixelStorei)                                                                                                   \
    X(glPolygonOffset)                                                                                                 \
    X(glReadPixels)                                                                                                    \
    X(glRenderbufferStorage)                                                                                           \
    X(glScissor)                                                                                                       \
    X(glShaderSource)                                                                                                  \
    X(glStencilFunc)                                                                                                   \
    X(glStencilFuncSeparate)                                                                                           \
    X(glStencilMask)                                                                                                   \
    X(glStencilOp)                                                                                                     \
    X(glStencilOpSeparate)                                                                                             \
    X(glTexImage2D)                                                                                                    \
    X(glTexParameterf)                                                                                                 \
    X(glTexParameteri)                                                                                                 \
    X(glTexParameteriv)                                                                                                \
    X(glTexSubImage2D)                                                                                                 \
    X(glUniform1fv)                                                                                                    \
    X(glUniform1i)                                                                                                     \
    X(glUniform1iv)                                                                                                    \
    X(glUniform2fv)                                                                                                    \
    X(glUniform2iv)                                                                                                    \
    X(glUniform3fv)                                                                                                    \
    X(glUniform3iv)                                                                                                    \
    X(glUniform4fv)                                                                                                    \
    X(glUniform4iv)                                                                                                    \
    X(glUniformMatrix3fv)                                                                                              \
    X(glUniformMatrix4fv)                                                                                              \
    X(glUseProgram)                                                                                                    \
    X(glVertexAttrib4f)                                                                                                \
    X(glVertexAttribPointer)                                                                                           \
    X(glViewport)                                                                                                      \
    X(glGenQueries)                                                                                                    \
    X(glDeleteQueries)                                                                                                 \
    X(glBeginQuery)                                                                                                    \
    X(glEndQuery)                                                                                                      \
    X(glGetQueryObjectuiv)                                                                                             \
    X(glBindVertexArray)                                                                                               \
    X(glDeleteVertexArrays)                                                                                            \
    X(glGenVertexArrays)                                                                                               \
    X(glBeginTransformFeedback)                                                                                        \
    X(glEndTransformFeedback)                                                                                          \
    X(glTransformFeedbackVaryings)                                                                                     \
    X(glBindTransformFeedback)                                                                                         \
    X(glDeleteTransformFeedbacks)                                                                                      \
    X(glGenTransformFeedbacks)                                                                                         \
    X(glTexImage3D)                                                                                                    \
    X(glTexSubImage3D)                                                                                                 \
    X(glTexStorage2D)                                                                                                  \
    X(glTexStorage3D)                                                                                                  \
    X(glBlitFramebuffer)                                                                                               \
    X(glRenderbufferStorageMultisample)                                                                                \
    X(glGetStringi)                                                                                                    \
    X(glGetIntegeri_v)                                                                                                 \
    X(glMapBufferRange)                                                                                                \
    X(glUnmapBuffer)                                                                                                   \
    X(glFlushMappedBufferRange)                                                                                        \
    X(glInvalidateFramebuffer)                                                                                         \
    X(glDrawArraysInstanced)                                                                                           \
    X(glDrawElementsInstanced)                                                                                         \
    X(glCopyBufferSubData)                                                                                             \
    X(glDrawBuffers)                                                                                                   \
    X(glReadBuffer)                                                                                                    \
    X(glBindBufferBase)                                                                                                \
    X(glGetActiveUniformsiv)                                                                                           \
    X(glGetUniformBlockIndex)                                                                                          \
    X(glGetActiveUniformBlockiv)                                                                                       \
    X(glGetActiveUniformBlockName)                                                                                     \
    X(glUniformBlockBinding)                                                                                           \
    X(glVertexAttribIPointer)                                                                                          \
    X(glGetProgramBinary)                                                                                              \
    X(glProgramBinary)                                                                                                 \
    X(glProgramParameteri)                                                                                             \
    X(glGenSamplers)                                                                                                   \
    X(glDeleteSamplers)                                                                                                \
    X(glBindSampler)                                                                                                   \
    X(glSamplerParameteri)                                                                                             \
    X(glGetInternalformativ)                                                                                           \
    X(glProgramUniform1fv)                                                                                             \
    X(glProgramUniform1iv)                                                                                             \
    X(glProgramUniform2fv)                                                                                             \
    X(glProgramUniform2iv)                                                                                             \
    X(glProgramUniform3fv)                                                                                             \
    X(glProgramUniform3iv)                                                                                             \
    X(glProgramUniform4fv)                                                                                             \
    X(glProgramUniform4iv)                                                                                             \
    X(glProgramUniformMatrix2fv)                                                                                       \
    X(glProgramUniformMatrix3fv)                                                                                       \
    X(glProgramUniformMatrix4fv)                                                                                       \
    X(glProgramUniformMatrix2x3fv)                                                                                     \
    X(glProgramUniformMatrix3x2fv)                                                                                     \
    X(glProgramUniformMatrix2x4fv)                                                                                     \
    X(glProgramUniformMatrix4x2fv)                                                                                     \
    X(glProgramUniformMatrix3x4fv)                                                                                     \
    X(glProgramUniformMatrix4x3fv)                                                                                     \
    X(glProgramUniform1uiv)                                                                                            \
    X(glProgramUniform2uiv)                                                                                            \
    X(glProgramUniform3uiv)                                                                                            \
    X(glProgramUniform4uiv)                                                                                            \
    X(glBindImageTexture)                                                                                              \
    X(glDispatchCompute)                                                                                               \
    X(glGetProgramInterfaceiv)                                                                                         \
    X(glGetProgramResourceName)                                                                                        \
    X(glGetProgramResourceiv)                                                                                          \
    X(glDrawArraysIndirect)                                                                                            \
    X(glMemoryBarrier)                                                                                                 \
    X(glTexStorage2DMultisample)

// Slots that only extension variants (or the later core versions) fill.
// Slots that only extension variants (or the later core versions) fill.
#define ORVEX_GLES_LATE_ENTRY_POINTS(X)                                                                                \
    X(glPatchParameteri)                                                                                               \
    X(glPatchParameterfv)                                                                                              \
    X(glFramebufferTexture2DMultisampleEXT)                                                                            \
    X(glResolveMultisampleFramebufferAPPLE)                                                                            \
    X(glAlphaFuncQCOM)                                                                                                 \
    X(glDebugMessageControl)                                                                                           \
    X(glDebugMessageCallback)                                                                                          \
    X(glDebugMessageInsert)                                                                                            \
    X(glObjectLabel)                                                                                                   \
    X(glGetObjectLabel)                                                                                                \
    X(glPushDebugGroup)                                                                                                \
    X(glPopDebugGroup)                                                                                                 \
    X(glPushGroupMarkerEXT)                                                                                            \
    X(glPopGroupMarkerEXT)                                                                                             \
    X(glLabelObjectEXT)                                                                                                \
    X(glGetObjectLabelEXT)                                                                                             \
    X(glMapBufferOES)                                                                                                  \
    X(glBlendBarrier)

// Direct state access of desktop contexts, looked up whether or not the
// context offers it.
#define ORVEX_GLES_DSA_ENTRY_POINTS(X)                                                                                 \
    X(glCreateTextures)                                                                                                \
    X(glBindTextureUnit)                                                                                               \
    X(glTextureStorage1D)                                                                                              \
    X(glTextureStorage2D)                                                                                              \
    X(glTextureStorage2DMultisample)                                                                                   \
    X(glTextureStorage3D)                                                                                              \
    X(glTextureStorage3DMultisample)                                                                                   \
    X(glTextureSubImage1D)                                                                                             \
    X(glTextureSubImage2D)                                                                                             \
    X(glTextureSubImage3D)                                                                                             \
    X(glTextureBuffer)                                                                                                 \
    X(glTextureBufferRange)                                                                                            \
    X(glTextureParameteri)                                                                                             \
    X(glTextureParameteriv)                                                                                            \
    X(glTextureParameteriiv)                                                                                           \
    X(glTextureParameteriuiv)                                                                                          \
    X(glTextureParameterf)                                                                                             \
    X(glTextureParameterfv)                                                                                            \
    X(glCompressedTextureSubImage1D)                                                                                   \
    X(glCompressedTextureSubImage2D)                                                                                   \
    X(glCompressedTextureSubImage3D)                                                                                   \
    X(glCopyTextureSubImage1D)                                                                                         \
    X(glCopyTextureSubImage2D)                                                                                         \
    X(glCopyTextureSubImage3D)                                                                                         \
    X(glGenerateTextureMipmap)                                                                                         \
    X(glGetCompressedTextureImage)                                                                                     \
    X(glGetTextureImage)                                                                                               \
    X(glGetTextureLevelParameterfv)                                                                                    \
    X(glGetTextureLevelParameteriv)                                                                                    \
    X(glGetTextureLevelParameteriiv)                                                                                   \
    X(glGetTextureLevelParameteriuiv)                                                                                  \
    X(glGetTextureParameterfv)                                                                                         \
    X(glGetTextureParameteriv)                                                                                         \
    X(glBlitNamedFramebuffer)                                                                                          \
    X(glClearNamedFramebufferi)                                                                                        \
    X(glClearNamedFramebufferfv)                                                                                       \
    X(glClearNamedFramebufferiv)                                                                                       \
    X(glClearNamedFramebufferuiv)                                                                                      \
    X(glCheckNamedFramebufferStatus)                                                                                   \
    X(glGetNamedFramebufferParameteriv)                                                                                \
    X(glGetNamedFramebufferAttachmentParameteriv)                                                                      \
    X(glInvalidateNamedFramebufferData)                                                                                \
    X(glInvalidateNamedFramebufferSubData)                                                                             \
    X(glNamedFramebufferDrawBuffer)                                                                                    \
    X(glNamedFramebufferDrawBuffers)                                                                                   \
    X(glNamedFramebufferParameteri)                                                                                    \
    X(glNamedFramebufferReadBuffer)                                                                                    \
    X(glNamedFramebufferRenderbuffer)                                                                                  \
    X(glNamedFramebufferTexture)                                                                                       \
    X(glNamedFramebufferTextureLayer)                                                                                  \
    X(glCreateBuffers)                                                                                                 \
    X(glClearNamedBufferData)                                                                                          \
    X(glClearNamedBufferSubData)                                                                                       \
    X(glNamedBufferStorage)                                                                                            \
    X(glNamedBufferData)                                                                                               \
    X(glNamedBufferSubData)                                                                                            \
    X(glCopyNamedBufferSubData)                                                                                        \
    X(glFlushMappedNamedBufferRange)                                                                                   \
    X(glMapNamedBuffer)                                                                                                \
    X(glMapNamedBufferRange)                                                                                           \
    X(glUnmapNamedBuffer)                                                                                              \
    X(glGetNamedBufferSubData)                                                                                         \
    X(glGetNamedBufferParameteri64v)                                                                                   \
    X(glGetNamedBufferParameteriv)                                                                                     \
    X(glGetNamedBufferPointerv)                                                                                        \
    X(glCreateRenderbuffers)                                                                                           \
    X(glNamedRenderbufferStorage)                                                                                      \
    X(glNamedRenderbufferStorageMultisample)                                                                           \
    X(glGetNamedRenderbufferParameteriv)                                                                               \
    X(glCreateProgramPipelines)                                                                                        \
    X(glCreateQueries)                                                                                                 \
    X(glCreateSamplers)                                                                                                \
    X(glCreateTransformFeedbacks)                                                                                      \
    X(glTransformFeedbackBufferBase)                                                                                   \
    X(glTransformFeedbackBufferRange)                                                                                  \
    X(glGetTransformFeedbacki64_v)                                                                                     \
    X(glGetTransformFeedbacki_v)                                                                                       \
    X(glGetTransformFeedbackiv)                                                                                        \
    X(glCreateVertexArrays)                                                                                            \
    X(glDisableVertexArrayAttrib)                                                                                      \
    X(glEnableVertexArrayAttrib)                                                                                       \
    X(glGetVertexArrayIndexed64iv)                                                                                     \
    X(glGetVertexArrayIndexediv)                                                                                       \
    X(glGetVertexArrayiv)                                                                                              \
    X(glVertexArrayAttribBinding)                                                                                      \
    X(glVertexArrayAttribFormat)                                                                                       \
    X(glVertexArrayAttribIFormat)                                                                                      \
    X(glVertexArrayAttribLFormat)                                                                                      \
    X(glVertexArrayBindingDivisor)                                                                                     \
    X(glVertexArrayElementBuffer)                                                                                      \
    X(glVertexArrayVertexBuffer)                                                                                       \
    X(glVertexArrayVertexBuffers)

// Looked up on every context after direct state access.
#define ORVEX_GLES_UNCONDITIONAL_ENTRY_POINTS(X)                                                                       \
    X(glQueryCounter)                                                                                                  \
    X(glGetQueryObjectui64v)                                                                                           \
    X(glDrawBuffer)                                                                                                    \
    X(glPolygonMode)                                                                                                   \
    X(glClearDepth)                                                                                                    \
    X(glDrawElementsBaseVertex)                                                                                        \
    X(glDrawElementsInstancedBaseVertex)

// Joins the four lists into one, so the struct and any other code that walks the whole table see
// the same names. A name may appear in one list only, since a repeat would declare the same member
// twice and not compile. The order here is the order of the members in memory.
#define ORVEX_GLES_ENTRY_POINTS(X)                                                                                     \
    ORVEX_GLES_CORE_ENTRY_POINTS(X)                                                                                    \
    ORVEX_GLES_LATE_ENTRY_POINTS(X) ORVEX_GLES_DSA_ENTRY_POINTS(X) ORVEX_GLES_UNCONDITIONAL_ENTRY_POINTS(X)

// The table of entry points; a slot is null while its function is unknown.
struct GLEntryPointsGLES
{
// Turns a name into a member: glClear becomes decltype(&::glClear) glClear = nullptr, a pointer
// with the prototype's parameters, result and calling convention. The leading :: is needed because
// the member has the same name as the function and would otherwise clash with it inside the
// struct. decltype does not evaluate its operand, so taking the address here creates no link
// dependency on the function.
#define ORVEX_GLES_DECLARE_SLOT(name) decltype(&::name) name = nullptr;
    // Declares one slot for each name in the joined list. A name without a prototype in scope
    // stops the build here, which is why the desktop functions are declared above. The initializer
    // makes an unfilled slot a null pointer that can be tested, as in if (gl.glObjectLabel), and
    // not a random address. The helper macro is removed straight after, so it does not reach files
    // that include this header.
    ORVEX_GLES_ENTRY_POINTS(ORVEX_GLES_DECLARE_SLOT)
#undef ORVEX_GLES_DECLARE_SLOT
};
