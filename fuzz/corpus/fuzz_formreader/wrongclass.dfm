object Form1: TForm1
  object Edit1: TButton
  end
end
