object Form1: TForm1
  Caption = 'x'
  object Edit1: TEdit
  end
  object Label1: TLabel
  end
  object Button1: TButton
    OnClick = Button1Click
  end
  object CheckBox1: TCheckBox
    Checked = True
  end
  object Image1: TImage
    Stretch = False
  end
end
